#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace quivel {

// Paces a transfer's progress for the eye. A download reports every piece that arrives, thousands a
// second, and drawing the bar for each costs more than the download itself: the pacer passes on the first
// count of a transfer and its last one (the total) at once, and otherwise the newest count at most once per
// interval, so a running bar still moves many times a second.
class ProgressPacer : public QObject {
    Q_OBJECT
public:
    explicit ProgressPacer(std::function<void(qint64 count)> show, QObject *parent = nullptr);

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    void setInterval(std::chrono::milliseconds interval) { m_interval = interval; }
    // Where the time between showings is read from; the steady clock unless a test sets another.
    void setClock(Clock now) { m_now = std::move(now); }

    // A new transfer of total bytes (-1 when unknown): its first count passes at once.
    void begin(qint64 total);
    // The count so far; shown now or within the interval.
    void report(qint64 count);
    // The transfer ended: a count not yet shown never will be.
    void end();

private:
    void showNow();

    std::function<void(qint64)> m_show;
    std::chrono::milliseconds m_interval{50};
    qint64 m_total = -1;
    qint64 m_count = 0;
    bool m_shownAny = false;
    Clock m_now = [] { return std::chrono::steady_clock::now(); };
    std::chrono::steady_clock::time_point m_shownAt;
    QTimer m_later;
};

} // namespace quivel
