#include "sync/FinishingQueue.h"

#include <QEventLoop>
#include <QMetaObject>
#include <chrono>
#include <memory>
#include <utility>

namespace quivel {

namespace {

bool isDone(const std::future<FinishingQueue::Outcome> &work)
{
    return work.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

FinishingQueue::FinishingQueue(int depth, QObject *parent) : QObject(parent), m_depth(depth)
{
    // One thread: the files reach the disk and take their names in the order they were downloaded.
    m_thread.setMaxThreadCount(1);
}

FinishingQueue::~FinishingQueue()
{
    m_thread.waitForDone();
}

void FinishingQueue::post(std::function<Outcome()> work, std::function<void()> prepare, Failed failed)
{
    take(Wait::Room);
    auto task = std::make_shared<std::packaged_task<Outcome()>>(std::move(work));
    m_out.push_back({task->get_future(), std::move(failed)});
    m_waiting.append(Entry{}); // the outcome's turn
    if (prepare) {
        const std::lock_guard lock(m_preparing);
        m_unprepared.push_back(std::move(prepare));
    }
    m_thread.start([this, task] {
        prepareWaiting();
        (*task)(); // what the work throws is kept in its future
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit pieceFinished(QPrivateSignal());
                takeReady();
            },
            Qt::QueuedConnection);
    });
}

void FinishingQueue::prepareWaiting()
{
    std::deque<std::function<void()>> waiting;
    {
        const std::lock_guard lock(m_preparing);
        waiting.swap(m_unprepared);
    }
    // A preparation only gives the disk a head start: one that fails costs nothing the work will not do.
    for (const std::function<void()> &prepare : waiting) {
        try {
            prepare();
        } catch (...) {
        }
    }
}

void FinishingQueue::announce(std::function<void()> signal, bool isProgress)
{
    if (m_waiting.isEmpty() && !m_taking) {
        signal();
        return;
    }
    if (isProgress && !m_waiting.isEmpty() && m_waiting.last().signal && m_waiting.last().isProgress)
        m_waiting.last().signal = std::move(signal);
    else
        m_waiting.append({std::move(signal), isProgress});
}

void FinishingQueue::takeReady()
{
    take(Wait::None);
}

void FinishingQueue::takeAll()
{
    // Called inside another take, that one goes on taking: the failure waits for a takeAll of its own.
    const bool nested = m_taking;
    take(Wait::All);
    if (!nested && m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
}

bool FinishingQueue::mustWait(Wait wait) const
{
    return wait == Wait::All || (wait == Wait::Room && int(m_out.size()) >= m_depth);
}

void FinishingQueue::take(Wait wait)
{
    // A handler called from here may run an event loop in which more is announced: that joins the end of
    // the line, and this loop takes it in turn.
    if (m_taking)
        return;
    m_taking = true;
    struct Done {
        bool &taking;
        ~Done() { taking = false; }
    } done{m_taking};
    while (!m_waiting.isEmpty()) {
        if (m_waiting.first().signal) {
            const std::function<void()> signal = std::move(m_waiting.first().signal);
            m_waiting.removeFirst();
            signal();
            continue;
        }
        if (!isDone(m_out.front().outcome)) {
            if (!mustWait(wait))
                break;
            waitForOldest();
        }
        Piece oldest = std::move(m_out.front());
        m_out.pop_front();
        m_waiting.removeFirst();
        Outcome outcome;
        try {
            outcome = oldest.outcome.get();
        } catch (...) {
            // The rest of the line must not wait for a broken piece: its turn is its failure's, or passes.
            if (oldest.failed) {
                outcome = [failed = std::move(oldest.failed), thrown = std::current_exception()] {
                    failed(thrown);
                };
            } else {
                if (!m_failure)
                    m_failure = std::current_exception();
                continue;
            }
        }
        outcome();
    }
}

void FinishingQueue::waitForOldest()
{
    // The owner's thread goes on serving its events while the disk works; each piece that ends tells it.
    while (!isDone(m_out.front().outcome)) {
        QEventLoop loop;
        bool pieceEnded = false;
        connect(this, &FinishingQueue::pieceFinished, &loop, [&] {
            pieceEnded = true;
            loop.quit();
        });
        loop.exec();
        // Nothing else ends this loop but an exit of the application's loop, after which every local loop
        // returns at once: the rest is waited for without one, for the work must end whole.
        if (!pieceEnded)
            m_out.front().outcome.wait();
    }
}

} // namespace quivel
