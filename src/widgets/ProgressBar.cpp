/*
 * Turns QProgressBar into a bar for 64-bit byte counts that shows only the text it is given and
 * moves diagonal stripes across its filled part. setMaximum64 picks a right shift that brings the
 * total within int, and setPosition64 scales each position by that same shift. A timer advances
 * the stripe offset; updateAnimation starts it only while the bar is visible, has a filled part
 * and has a positive interval. Show, hide, position and interval changes all pass through
 * updateAnimation.
 */
#include "widgets/ProgressBar.h"

#include <QPainter>
#include <QPainterPath>
#include <limits>

namespace quivel::ui {

namespace {
constexpr int stripeWidth = 12;
constexpr int stripePeriod = 2 * stripeWidth;
} // namespace

ProgressBar::ProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setTextVisible(true);
    // A range of one, as for an unknown total, rather than zero, so the bar is never in Qt's busy
    // mode and still shows its text.
    setRange(0, 1);
    setValue(0);
    // An empty format keeps Qt's computed percentage from ever showing; only setBarText puts text
    // on the bar.
    setFormat(QString());
    m_animation.setInterval(40);
    connect(&m_animation, &QTimer::timeout, this, [this] {
        // The offset wraps at one stripe period (24 pixels), where the pattern repeats, so it
        // stays within 0 to 23.
        m_offset = (m_offset + 1) % stripePeriod;
        update();
    });
}

int ProgressBar::scaled(qint64 bytes) const
{
    if (bytes <= 0)
        return 0;
    // Uses the same shift as the maximum, so the proportion holds; the clamp to int keeps a
    // position far past the maximum from overflowing.
    return int(qMin<qint64>(bytes >> m_shift, std::numeric_limits<int>::max()));
}

void ProgressBar::setMaximum64(qint64 maximum)
{
    m_maximum = maximum;
    m_shift = 0;
    // Smallest shift that brings the maximum within int: 5 000 000 000 bytes is still too large
    // shifted by 1, so the shift is 2 and the range becomes 1 250 000 000.
    while (maximum > 0 && (maximum >> m_shift) > std::numeric_limits<int>::max())
        ++m_shift;
    // An unknown total keeps a range of one, so that the bar still shows its text.
    setRange(0, maximum > 0 ? scaled(maximum) : 1);
    // A new total always starts the bar empty, and through setPosition64 stops the stripes.
    setPosition64(0);
}

void ProgressBar::setPosition64(qint64 position)
{
    m_position = position;
    // Without a known total the value stays 0: nothing fills and the stripes stop. Otherwise the
    // value is bounded to the range.
    setValue(m_maximum > 0 ? qBound(0, scaled(position), maximum()) : 0);
    updateAnimation();
}

void ProgressBar::setBarText(const QString &text)
{
    m_text = text;
    // Styles that draw the format themselves would expand %p, %v and %m: escaped, it reads as given.
    setFormat(QString(text).replace(QLatin1Char('%'), QLatin1String("%%")));
    update();
}

QString ProgressBar::text() const
{
    // Hidden text reads as empty, and an empty text makes paintEvent draw none.
    return isTextVisible() ? m_text : QString();
}

void ProgressBar::setBarColor(const QColor &color)
{
    m_barColor = color;
    update();
}

void ProgressBar::setAnimationInterval(int ms)
{
    // A negative interval counts as 0, and an interval of 0 stops the timer for good until a
    // positive one is set.
    m_animation.setInterval(qMax(ms, 0));
    if (ms <= 0)
        m_animation.stop();
    updateAnimation();
}

void ProgressBar::showEvent(QShowEvent *event)
{
    QProgressBar::showEvent(event);
    updateAnimation();
}

void ProgressBar::hideEvent(QHideEvent *event)
{
    QProgressBar::hideEvent(event);
    m_animation.stop();
}

void ProgressBar::updateAnimation()
{
    // Stripes move only while there is a filled part to move in.
    const bool wanted = isVisible() && value() > minimum() && m_animation.interval() > 0;
    if (wanted && !m_animation.isActive())
        m_animation.start();
    else if (!wanted)
        m_animation.stop();
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.setPen(QColor(122, 138, 153));
    p.setBrush(Qt::white);
    p.drawRect(frame);

    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const int span = maximum() - minimum();
    // The width is proportional to the value within the range and computed in 64 bits, so width
    // times value cannot overflow. For example, an inner width of 200 and a value of 300 out of
    // 1000 give 60 pixels.
    const int filledWidth = span > 0 ? int(qint64(inner.width()) * (value() - minimum()) / span) : 0;
    const QRect filled(inner.left(), inner.top(), filledWidth, inner.height());

    if (filledWidth > 0) {
        p.save();
        p.setClipRect(filled);
        p.fillRect(filled, m_barColor);
        QPainterPath stripes;
        const int h = inner.height();
        // The bands start a stripe period plus the bar's height left of the inner edge, moved by
        // the offset, so slanted bands cover the left edge at every offset. Each band is a
        // parallelogram that leans right by the bar's height.
        for (int x = inner.left() - h - stripePeriod + m_offset; x < filled.right() + h; x += stripePeriod) {
            QPolygon band;
            band << QPoint(x, inner.bottom() + 1) << QPoint(x + stripeWidth, inner.bottom() + 1)
                 << QPoint(x + stripeWidth + h, inner.top()) << QPoint(x + h, inner.top());
            stripes.addPolygon(band);
        }
        p.setPen(Qt::NoPen);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(stripes, m_barColor.lighter(135));
        p.restore();
    }

    const QString shown = text();
    if (!shown.isEmpty()) {
        p.setFont(font());
        // Black on the empty part, white on the filled part, so the text reads across the edge.
        p.save();
        // The black copy is clipped to the part right of the fill and the white copy to the fill,
        // so each pixel of text is drawn once, in the colour that contrasts with what lies under
        // it.
        p.setClipRect(inner.adjusted(filledWidth, 0, 0, 0));
        p.setPen(Qt::black);
        p.drawText(inner, Qt::AlignCenter, shown);
        p.restore();
        if (filledWidth > 0) {
            p.save();
            p.setClipRect(filled);
            p.setPen(Qt::white);
            p.drawText(inner, Qt::AlignCenter, shown);
            p.restore();
        }
    }
}

} // namespace quivel::ui
