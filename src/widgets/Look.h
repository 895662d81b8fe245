#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QPushButton;
class QRect;
class QWidget;

namespace quivel::ui {

// The look both windows share: Tahoma, the blue header over the lighter body, and the big body buttons
// with an icon and a white caption.
class Look {
public:
    // Tahoma at a pixel height; without Tahoma a sans-serif face stands in, never a serif one.
    static QFont font(int pixelHeight, bool bold = false);
    static QColor headerColour() { return {31, 114, 190}; }
    static QColor bodyColour() { return {115, 173, 213}; }
    // The body buttons look the same in every state: pointing at one, pressing it or a run disabling it
    // changes nothing.
    static QString bodyButtonStyleSheet();
    // A flat body button with a 32-pixel icon that takes no focus; its caption is narrowed until it fits
    // beside the icon.
    static QPushButton *bodyButton(QWidget *parent, const QString &caption, const QString &icon,
                                   const QRect &geometry);
};

} // namespace quivel::ui
