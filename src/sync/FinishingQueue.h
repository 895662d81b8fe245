#pragma once

#include <QList>
#include <QObject>
#include <QThreadPool>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>

namespace quivel {

// The disk work of downloaded files (sync, name, publication), done on one background thread in the order
// given while the run asks for the next files; and the run's announcements kept in order with it: what is
// announced after a piece of work was posted reaches observers only after that work's own outcome, so
// they see each file whole and in turn. Everything but the work itself happens on the owner's thread.
//
// Where it has to wait for the disk (post() with no room, takeAll()) the owner's event loop keeps turning,
// as in every other wait of the program: the tray, the windows, the timers and the instance's handover are
// served meanwhile. A handler that runs inside that wait may announce and post: both join the end of the
// line and are taken in turn by the wait below it. A take called inside it returns at once (the one below
// goes on taking in turn), and a post made there does not wait for room. An exit of the application's loop
// does not cut the wait short: the work is always done whole.
//
// A piece of work that throws has no outcome of its own; the background thread and the line go on either
// way. Posted with a `failed`, the piece's turn calls it here with what the work threw, in place of the
// outcome: the failure is that piece's (a file's), and nothing is thrown later. Posted without one, its
// turn passes, the pieces and announcements after it are taken in turn as usual, and the next takeAll()
// that is not itself called inside a wait throws the first such exception once it has taken everything
// else; takeReady() and post() never throw it.
class FinishingQueue : public QObject {
    Q_OBJECT
public:
    // At most `depth` pieces of work are out at once: post() waits for the oldest when one more would pass
    // it (each holds an open file).
    explicit FinishingQueue(int depth, QObject *parent = nullptr);
    // Waits for the work in progress; outcomes not yet taken are dropped, and so is a failure not thrown yet.
    ~FinishingQueue() override;

    // The work runs on the background thread and returns its outcome, which is called here, in turn.
    // prepare, when given, also runs there, before the work and as soon as the thread is free: ahead of
    // the work of older pieces still waiting, so that one slow step of theirs (a sync) covers it too. It is
    // a head start only: what it throws is dropped, and the work must do its whole job without it.
    // failed, when given, is the piece's outcome when its work throws, given what it threw.
    using Outcome = std::function<void()>;
    using Failed = std::function<void(std::exception_ptr thrown)>;
    void post(std::function<Outcome()> work, std::function<void()> prepare = {}, Failed failed = {});
    // Called now, or after everything posted or announced before it. Of a run of progress announcements
    // waiting their turn only the newest is kept.
    void announce(std::function<void()> signal, bool isProgress = false);
    // Calls what is done and in turn now, without waiting.
    void takeReady();
    // Waits for every piece of work and calls everything in turn; then throws what a work threw, if any.
    void takeAll();

signals:
    // On the owner's thread, after a piece of work has ended.
    void pieceFinished(QPrivateSignal);

private:
    enum class Wait { None, Room, All };
    // On the background thread: every preparation posted and not yet run, oldest first.
    void prepareWaiting();
    void take(Wait wait);
    bool mustWait(Wait wait) const;
    void waitForOldest();

    struct Piece {
        std::future<Outcome> outcome;
        Failed failed;
    };
    struct Entry {
        std::function<void()> signal; // empty: the outcome of the oldest work not yet taken
        bool isProgress = false;
    };
    const int m_depth;
    QThreadPool m_thread;
    std::deque<Piece> m_out;
    QList<Entry> m_waiting;
    bool m_taking = false;
    std::exception_ptr m_failure; // the first work without a `failed` that threw, until takeAll() throws it
    std::mutex m_preparing;       // guards m_unprepared, shared with the background thread
    std::deque<std::function<void()>> m_unprepared;
};

} // namespace quivel
