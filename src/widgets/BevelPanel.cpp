/*
 * Draws a frame of two one-pixel bevels over a self-filled background, and builds plain widgets
 * that fill themselves with one colour at a given geometry.
 */
#include "widgets/BevelPanel.h"

#include <QPainter>
#include <qdrawutil.h>

namespace quivel::ui {

BevelPanel::BevelPanel(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
}

void BevelPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect outer = rect();
    // The outer ring is drawn raised and the inner ring, inset by one pixel, sunken, so together
    // they read as a groove.
    qDrawShadePanel(&p, outer, palette(), false, 1);
    qDrawShadePanel(&p, outer.adjusted(1, 1, -1, -1), palette(), true, 1);
}

QWidget *colouredPanel(QWidget *parent, const QColor &colour, const QRect &geometry)
{
    auto *panel = new QWidget(parent);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, colour);
    panel->setPalette(pal);
    panel->setAutoFillBackground(true);
    panel->setGeometry(geometry);
    return panel;
}

} // namespace quivel::ui
