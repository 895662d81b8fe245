/*
 * Renders an SVG resource scaled to fit the widget with its aspect ratio kept, anchored at the
 * top-left, over a translucent background.
 */
#include "widgets/SvgPicture.h"

#include <QPainter>

namespace quivel::ui {

SvgPicture::SvgPicture(const QString &resource, QWidget *parent) : QWidget(parent), m_renderer(resource)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

QRectF SvgPicture::pictureRect() const
{
    QSizeF natural = m_renderer.defaultSize();
    // A picture without a natural size gets an empty rectangle.
    if (natural.isEmpty())
        return {};
    natural.scale(size(), Qt::KeepAspectRatio);
    return QRectF(QPointF(0, 0), natural);
}

void SvgPicture::paintEvent(QPaintEvent *)
{
    if (!m_renderer.isValid())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_renderer.render(&p, pictureRect());
}

} // namespace quivel::ui
