#include "widgets/Look.h"

#include <QFontMetrics>
#include <QIcon>
#include <QPushButton>
#include <QRect>

namespace quivel::ui {

namespace {

constexpr int iconSize = 32;

// Where Tahoma is missing its substitute runs wider: the caption is narrowed until it fits in `room`,
// instead of being cut.
QFont fitted(QFont font, const QString &caption, int room)
{
    const int needed = QFontMetrics(font).horizontalAdvance(caption);
    if (needed <= room)
        return font;
    font.setStretch(qMax(int(QFont::UltraCondensed), 100 * room / needed));
    // A face with neither condensed forms nor a stretching engine: the letters move closer instead.
    const int stretched = QFontMetrics(font).horizontalAdvance(caption);
    if (stretched > room)
        font.setLetterSpacing(QFont::AbsoluteSpacing, -qreal(stretched - room + 1) / caption.size());
    return font;
}

} // namespace

QFont Look::font(int pixelHeight, bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

QString Look::bodyButtonStyleSheet()
{
    return QStringLiteral("QPushButton, QPushButton:hover, QPushButton:pressed, QPushButton:disabled, "
                          "QPushButton:default, QPushButton:flat {"
                          " background-color: %1; color: white; border: none; }")
        .arg(bodyColour().name());
}

QPushButton *Look::bodyButton(QWidget *parent, const QString &caption, const QString &icon,
                              const QRect &geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setGeometry(geometry);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFlat(true);
    // In a dialog Enter must not press a body button.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(fitted(font(19, true), caption, geometry.width() - iconSize - 12));
    button->setStyleSheet(bodyButtonStyleSheet());
    return button;
}

} // namespace quivel::ui
