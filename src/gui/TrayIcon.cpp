#include "gui/TrayIcon.h"

#include "gui/HandlerBoundary.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace quivel::ui {

TrayIcon::TrayIcon(QWidget &window, QObject *parent) : QObject(parent), m_window(window)
{
    ListaImagemTray = {QIcon(QStringLiteral(":/icons/menu-close.svg")),
                       QIcon(QStringLiteral(":/icons/menu-hide.svg")),
                       QIcon(QStringLiteral(":/icons/menu-restore.svg"))};
    // No parent: a menu belonging to the window would be blocked with it while one of its modal windows
    // is open, and the menu must work then. Deleted with this object.
    PopupTrayIcon = new QMenu;
    MenuOcultar_Restaurar = PopupTrayIcon->addAction(ListaImagemTray.at(1), QStringLiteral("Ocultar"));
    MenuHistory = PopupTrayIcon->addAction(QIcon(QStringLiteral(":/icons/menu-history.svg")),
                                           QStringLiteral("Histórico"));
    MenuSeparator = PopupTrayIcon->addSeparator();
    MenuFechar = PopupTrayIcon->addAction(ListaImagemTray.at(0), QStringLiteral("Fechar"));
    connect(PopupTrayIcon, &QMenu::aboutToShow, this, handler(this, &TrayIcon::PopupTrayIconPopup));
    connect(MenuOcultar_Restaurar, &QAction::triggered, this, &TrayIcon::hideOrRestoreChosen);
    connect(MenuHistory, &QAction::triggered, this, &TrayIcon::historyChosen);
    connect(MenuFechar, &QAction::triggered, this, &TrayIcon::closeChosen);

    TimerPopup = new QTimer(this);
    TimerPopup->setSingleShot(true);
    TimerPopup->setInterval(200);
    connect(TimerPopup, &QTimer::timeout, this, handler(this, &TrayIcon::popUpMenu));
}

TrayIcon::~TrayIcon()
{
    if (m_icon)
        m_icon->hide();
    delete PopupTrayIcon;
}

void TrayIcon::show()
{
    m_icon = new QSystemTrayIcon(m_window.windowIcon(), this);
    m_icon->setToolTip(m_window.windowTitle());
    applyTip();
    applyIcon();
    // The menu is ours to pop up, late, from the right press: a context menu set on the icon would
    // open at once.
    connect(m_icon, &QSystemTrayIcon::activated, this, handler(this, &TrayIcon::WMIconeBandeja));
    m_icon->show();
}

// The tip changes with every whole percent of a transfer; the icon only with the warning, and setting it
// redraws it in the tray.
void TrayIcon::setState(const QString &tip, bool warning)
{
    if (tip != m_tip) {
        m_tip = tip;
        applyTip();
    }
    if (warning != m_warning) {
        m_warning = warning;
        applyIcon();
    }
}

void TrayIcon::applyTip()
{
    if (m_icon && !m_tip.isEmpty())
        m_icon->setToolTip(m_tip);
}

void TrayIcon::applyIcon()
{
    if (m_icon)
        m_icon->setIcon(m_warning ? markedIcon(m_window.windowIcon()) : m_window.windowIcon());
}

// The product's own picture rather than a sign for the kind: it says whose notification it is. Qt hands
// Windows every picture, its signs for the kinds too, as the notification's own icon; Wine 8's tray
// draws no such icon (only its stock signs), so under Wine the notification stays without a picture.
void TrayIcon::notify(const QString &text, QSystemTrayIcon::MessageIcon kind)
{
    if (m_icon && QSystemTrayIcon::supportsMessages())
        m_icon->showMessage(QStringLiteral("QUIVEL PR"), text, notificationIcon(kind));
    emit notified(text);
}

QIcon TrayIcon::notificationIcon(QSystemTrayIcon::MessageIcon kind) const
{
    const bool warning = kind == QSystemTrayIcon::Warning || kind == QSystemTrayIcon::Critical;
    return warning ? markedIcon(m_window.windowIcon()) : m_window.windowIcon();
}

QIcon TrayIcon::markedIcon(const QIcon &base)
{
    QIcon marked;
    const QIcon mark(QStringLiteral(":/icons/warning-mark.svg"));
    for (const int size : {16, 20, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = base.pixmap(size, size);
        if (pixmap.isNull()) {
            pixmap = QPixmap(size, size);
            pixmap.fill(Qt::transparent);
        }
        QPainter painter(&pixmap);
        // Large enough to be seen at 16 pixels, small enough to leave the product's mark readable.
        const int side = (size * 5 + 7) / 8;
        painter.drawPixmap(size - side, size - side, mark.pixmap(side, side));
        painter.end();
        marked.addPixmap(pixmap);
    }
    return marked;
}

void TrayIcon::WMIconeBandeja(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger)
        emit clicked();
    if (reason == QSystemTrayIcon::Context)
        TimerPopup->start();
}

void TrayIcon::popUpMenu()
{
    TimerPopup->stop();
    PopupTrayIcon->popup(QCursor::pos());
}

void TrayIcon::PopupTrayIconPopup()
{
    if (m_window.isVisible()) {
        MenuOcultar_Restaurar->setText(QStringLiteral("Ocultar"));
        MenuOcultar_Restaurar->setIcon(ListaImagemTray.at(1));
    } else {
        MenuOcultar_Restaurar->setText(QStringLiteral("Restaurar"));
        MenuOcultar_Restaurar->setIcon(ListaImagemTray.at(2));
    }
}

} // namespace quivel::ui
