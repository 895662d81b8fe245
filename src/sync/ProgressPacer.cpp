#include "sync/ProgressPacer.h"

namespace quivel {

ProgressPacer::ProgressPacer(std::function<void(qint64 count)> show, QObject *parent)
    : QObject(parent), m_show(std::move(show))
{
    m_later.setSingleShot(true);
    connect(&m_later, &QTimer::timeout, this, &ProgressPacer::showNow);
}

void ProgressPacer::begin(qint64 total)
{
    m_later.stop();
    m_total = total;
    m_count = 0;
    m_shownAny = false;
}

void ProgressPacer::report(qint64 count)
{
    m_count = count;
    const bool complete = m_total > 0 && count >= m_total;
    const auto sinceShown = m_now() - m_shownAt;
    if (!m_shownAny || complete || sinceShown >= m_interval) {
        showNow();
        return;
    }
    // A piece that arrives a little after the last showing is shown when the interval is over, even if
    // nothing follows it for a while (a slow link).
    if (!m_later.isActive())
        m_later.start(std::chrono::ceil<std::chrono::milliseconds>(m_interval - sinceShown));
}

void ProgressPacer::end()
{
    m_later.stop();
    m_total = -1;
    m_shownAny = false;
}

void ProgressPacer::showNow()
{
    m_later.stop();
    m_shownAny = true;
    m_shownAt = m_now();
    m_show(m_count);
}

} // namespace quivel
