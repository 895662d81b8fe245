/*
 * Builds a fixed 400×250 frameless window holding the splash SVG and a hidden band of text over
 * the picture's bottom strip. showWaitingForNetwork fills that band with the next attempt's time
 * and shows it.
 */
#include "app/U_Splash.h"

#include "base/FormatSettings.h"
#include "widgets/WorkArea.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

TFrmSplash::TFrmSplash(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("QUIVEL PR"));
    setFixedSize(400, 250);

    pnlFundo = new QFrame(this);
    pnlFundo->setGeometry(rect());
    pnlFundo->setFrameStyle(QFrame::Box | QFrame::Raised); // raised outside, lowered inside
    pnlFundo->setLineWidth(1);
    pnlFundo->setMidLineWidth(0);

    imgSplash = new QLabel(pnlFundo);
    imgSplash->setGeometry(2, 2, 396, 246);
    imgSplash->setScaledContents(true);
    // The pixmap is made in device pixels: at a ratio of 2 it is 800×500, so the SVG is drawn
    // sharp on dense screens and still lays out as 400×250.
    const qreal scale = qApp->devicePixelRatio();
    QPixmap picture(QSize(400, 250) * scale);
    picture.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/images/splash.svg"));
    // A resource that does not load as SVG leaves the picture transparent rather than failing.
    if (svg.isValid()) {
        QPainter p(&picture);
        svg.render(&p);
    }
    picture.setDevicePixelRatio(scale);
    imgSplash->setPixmap(picture);

    // Over the picture's bottom band ("Carregando"), in its colour, so the wait reads as part of it.
    lblWaiting = new QLabel(pnlFundo);
    // The label's rows 198 to 248 end where the picture label ends, inside the frame's 2-pixel
    // border.
    lblWaiting->setGeometry(2, 198, 396, 50);
    lblWaiting->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblWaiting->setWordWrap(true);
    lblWaiting->setStyleSheet(
        QStringLiteral("QLabel { background: #73add5; color: white; padding-left: 20px; "
                       "font-weight: bold; }"));
    lblWaiting->hide();

    quivel::ui::centreOnWorkArea(*this);
}

void TFrmSplash::showWaitingForNetwork(const QTime &nextAttempt)
{
    lblWaiting->setText(QCoreApplication::translate("Splash",
                                                    "Waiting for the network: no connection to the server.\n"
                                                    "Next attempt at %1.")
                            .arg(quivel::FormatSettings::fromSystem().timeText(nextAttempt)));
    lblWaiting->show();
    // repaint() paints at once instead of queuing an update, so the message shows even before the
    // event loop next runs.
    lblWaiting->repaint();
}
