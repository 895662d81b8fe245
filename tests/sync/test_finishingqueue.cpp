#include "base/Failure.h"
#include "base/FailureMessage.h"
#include "sync/FinishingQueue.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

using quivel::FinishingQueue;
using namespace std::chrono_literals;

namespace {

// Work that takes a while on the background thread, and whose outcome writes its name in the log.
std::function<FinishingQueue::Outcome()> slowWork(QStringList &log, const QString &name,
                                                  std::chrono::milliseconds takes,
                                                  std::atomic<int> *finished = nullptr)
{
    return [&log, name, takes, finished] {
        std::this_thread::sleep_for(takes);
        if (finished)
            ++*finished;
        return FinishingQueue::Outcome([&log, name] { log << name; });
    };
}

std::function<void()> note(QStringList &log, const QString &name)
{
    return [&log, name] { log << name; };
}

// What the background thread does, in the order it does it.
struct ThreadLog {
    std::mutex mutex;
    QStringList steps;
    std::function<void()> step(const QString &name)
    {
        return [this, name] {
            const std::lock_guard lock(mutex);
            steps << name;
        };
    }
    std::function<FinishingQueue::Outcome()> work(const QString &name)
    {
        return [this, name] {
            step("work " + name)();
            return FinishingQueue::Outcome([] {});
        };
    }
};

// Disk work that ends only when the test lets it: a slow disk, or a network share. It gives up after a long
// while, so that a wait that does not turn the event loop (where the test lets it go) fails instead of
// hanging.
struct SlowDisk {
    QSemaphore release;
    std::atomic<bool> releasedInTime{false};
    std::atomic<bool> ended{false};
    std::function<FinishingQueue::Outcome()> work(QStringList &log, const QString &name)
    {
        return [this, &log, name] {
            releasedInTime = release.tryAcquire(1, 10000);
            ended = true;
            return FinishingQueue::Outcome([&log, name] { log << name; });
        };
    }
};

} // namespace

class TestFinishingQueue : public QObject {
    Q_OBJECT
private slots:
    void withNothingOutAnnouncementsPassAtOnce();
    void announcementsWaitForTheWorkPostedBeforeThem();
    void outcomesComeWithoutWaitingOnceDone();
    void onlyTheNewestWaitingProgressIsKept();
    void aFullQueueWaitsForItsOldest();
    void whatAnOutcomeAnnouncesWaitsItsTurn();
    void waitingPiecesArePreparedBeforeTheOldestIsWorked();
    void destroyingWaitsForTheWorkInProgress();
    void theEventLoopTurnsWhileTheDiskWorks_data();
    void theEventLoopTurnsWhileTheDiskWorks();
    void whatArrivesDuringAWaitIsTakenInTurn();
    void anExitOfTheApplicationDoesNotCutTheWaitShort();
    void workThatThrowsLetsTheRestGoOn_data();
    void workThatThrowsLetsTheRestGoOn();
    void workThatThrowsIsThatPiecesFailure_data();
    void workThatThrowsIsThatPiecesFailure();
    void aPreparationThatThrowsIsOnlyAHeadStartLost();
};

void TestFinishingQueue::withNothingOutAnnouncementsPassAtOnce()
{
    QStringList log;
    FinishingQueue queue(4);
    queue.announce(note(log, "started"));
    QCOMPARE(log, QStringList{"started"});
}

void TestFinishingQueue::announcementsWaitForTheWorkPostedBeforeThem()
{
    QStringList log;
    FinishingQueue queue(4);
    std::atomic<bool> aMayEnd{false};
    queue.announce(note(log, "a started"));
    queue.post([&] {
        while (!aMayEnd)
            std::this_thread::sleep_for(1ms);
        return FinishingQueue::Outcome([&] { log << "a done"; });
    });
    queue.announce(note(log, "b started"));
    queue.post(slowWork(log, "b done", 0ms));
    queue.announce(note(log, "c started"));
    // c's announcement is made before any work is done, and b's work cannot end before a's: all wait.
    QTest::qWait(30);
    QCOMPARE(log, QStringList{"a started"});
    aMayEnd = true;
    queue.takeAll();
    QCOMPARE(log, (QStringList{"a started", "a done", "b started", "b done", "c started"}));
    queue.announce(note(log, "d started"));
    QCOMPARE(log.last(), QStringLiteral("d started"));
}

void TestFinishingQueue::outcomesComeWithoutWaitingOnceDone()
{
    QStringList log;
    FinishingQueue queue(4);
    queue.post(slowWork(log, "a done", 10ms));
    queue.announce(note(log, "b started"));
    QVERIFY(log.isEmpty());
    // The work tells the owner's thread when it is done: the event loop takes it in turn.
    QTRY_COMPARE_WITH_TIMEOUT(log, (QStringList{"a done", "b started"}), 5000);
}

void TestFinishingQueue::onlyTheNewestWaitingProgressIsKept()
{
    QStringList log;
    FinishingQueue queue(4);
    queue.post(slowWork(log, "a done", 50ms));
    queue.announce(note(log, "b begin"));
    for (int i = 1; i <= 3; ++i)
        queue.announce(note(log, QStringLiteral("b %1").arg(i)), true);
    queue.announce(note(log, "b end"));
    queue.announce(note(log, "c 1"), true);
    queue.takeAll();
    QCOMPARE(log, (QStringList{"a done", "b begin", "b 3", "b end", "c 1"}));
}

void TestFinishingQueue::aFullQueueWaitsForItsOldest()
{
    QStringList log;
    std::atomic<int> finished{0};
    FinishingQueue queue(2);
    queue.post(slowWork(log, "a done", 80ms, &finished));
    queue.post(slowWork(log, "b done", 80ms, &finished));
    QCOMPARE(finished.load(), 0);
    queue.post(slowWork(log, "c done", 0ms, &finished)); // two are out: it waits for a, and a's outcome comes
    QVERIFY(finished.load() >= 1);
    QCOMPARE(log.first(), QStringLiteral("a done"));
    queue.takeAll();
    QCOMPARE(log, (QStringList{"a done", "b done", "c done"}));
}

// When the thread comes free it prepares every piece waiting before it works the oldest: one slow step of
// that oldest (a sync) then covers the others' prepared part too. Each piece is prepared once, before its
// work.
void TestFinishingQueue::waitingPiecesArePreparedBeforeTheOldestIsWorked()
{
    ThreadLog thread;
    std::atomic<bool> busyStarted{false}, busyMayEnd{false};
    FinishingQueue queue(8);
    queue.post([&] {
        busyStarted = true;
        while (!busyMayEnd)
            std::this_thread::sleep_for(1ms);
        thread.step("work busy")();
        return FinishingQueue::Outcome([] {});
    });
    const auto releaseBusy = qScopeGuard([&] { busyMayEnd = true; }); // also when a check fails
    QTRY_VERIFY(busyStarted); // the others come while the thread is busy
    queue.post(thread.work("a"), thread.step("prepare a"));
    queue.post(thread.work("b"), thread.step("prepare b"));
    queue.post(thread.work("c")); // nothing to prepare
    busyMayEnd = true;
    queue.takeAll();
    queue.post(thread.work("d"), thread.step("prepare d"));
    queue.takeAll();
    QCOMPARE(thread.steps, (QStringList{"work busy", "prepare a", "prepare b", "work a", "work b", "work c",
                                        "prepare d", "work d"}));
}

void TestFinishingQueue::whatAnOutcomeAnnouncesWaitsItsTurn()
{
    QStringList log;
    FinishingQueue queue(4);
    queue.post([&] {
        return FinishingQueue::Outcome([&] {
            log << "a done";
            // As a handler that runs an event loop, where more of the run arrives.
            queue.announce(note(log, "late"));
        });
    });
    queue.announce(note(log, "b started"));
    queue.takeAll();
    QCOMPARE(log, (QStringList{"a done", "b started", "late"}));
}

void TestFinishingQueue::destroyingWaitsForTheWorkInProgress()
{
    QStringList log;
    std::atomic<int> finished{0};
    {
        FinishingQueue queue(4);
        queue.post(slowWork(log, "a done", 50ms, &finished));
        queue.post(slowWork(log, "b done", 0ms, &finished));
    }
    QCOMPARE(finished.load(), 2);
    QVERIFY(log.isEmpty()); // the outcomes went with the queue
}

void TestFinishingQueue::theEventLoopTurnsWhileTheDiskWorks_data()
{
    QTest::addColumn<bool>("waitForRoom");
    QTest::newRow("takeAll at the end of a run") << false;
    QTest::newRow("post with no room left") << true;
}

// The disk work is let go only by a timer on this thread, a few dozen ticks into the wait: the wait ends
// only because the event loop turned all along.
void TestFinishingQueue::theEventLoopTurnsWhileTheDiskWorks()
{
    QFETCH(bool, waitForRoom);
    QStringList log;
    SlowDisk disk;
    FinishingQueue queue(1);
    queue.post(disk.work(log, "a done"));
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&] {
        if (++ticks == 25) {
            timer.stop(); // a loaded machine may tick again before the wait sees the work done
            disk.release.release();
        }
    });
    timer.start();
    const auto releaseDisk = qScopeGuard([&] { disk.release.release(); }); // also when a check fails

    if (waitForRoom)
        queue.post(slowWork(log, "b done", 0ms)); // one is out already: waits for a
    else
        queue.takeAll();
    QVERIFY(disk.releasedInTime);
    QCOMPARE(ticks, 25);
    QCOMPARE(log, QStringList{"a done"});
    queue.takeAll();
    QCOMPARE(log, (waitForRoom ? QStringList{"a done", "b done"} : QStringList{"a done"}));
}

// A handler that runs inside the wait (a timer here; the tray, a window) may announce and post: its
// signals come after everything before it, in turn, and a take it calls does not jump the line.
void TestFinishingQueue::whatArrivesDuringAWaitIsTakenInTurn()
{
    QStringList log;
    SlowDisk disk;
    FinishingQueue queue(4);
    queue.announce(note(log, "a started"));
    queue.post(disk.work(log, "a done"));
    queue.announce(note(log, "b started"));
    QStringList seenByTheNestedTake;
    QTimer::singleShot(0, this, [&] {
        queue.announce(note(log, "c started"));
        queue.post(slowWork(log, "c done", 0ms));
        queue.takeAll();
        seenByTheNestedTake = log;
        disk.release.release();
    });
    const auto releaseDisk = qScopeGuard([&] { disk.release.release(); });

    queue.takeAll();
    QVERIFY(disk.releasedInTime);
    QCOMPARE(seenByTheNestedTake, QStringList{"a started"});
    QCOMPARE(log, (QStringList{"a started", "a done", "b started", "c started", "c done"}));
}

// Closing the application ends every local loop at once; the disk work still ends whole and its outcome
// comes in turn.
void TestFinishingQueue::anExitOfTheApplicationDoesNotCutTheWaitShort()
{
    QStringList log;
    SlowDisk disk;
    FinishingQueue queue(4);
    queue.post(disk.work(log, "a done"));
    queue.post(slowWork(log, "b done", 0ms));
    QTimer::singleShot(0, this, [&] {
        QCoreApplication::exit(0);
        disk.release.release();
    });
    const auto freshProcess = qScopeGuard([&] {
        disk.release.release();
        // After the exit every local loop returns at once until the application's loop has run again.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    });

    queue.takeAll();
    QVERIFY(disk.ended);
    QVERIFY(disk.releasedInTime);
    QCOMPARE(log, (QStringList{"a done", "b done"}));
}

void TestFinishingQueue::workThatThrowsLetsTheRestGoOn_data()
{
    QTest::addColumn<QString>("takenBy"); // what takes the broken piece's turn
    QTest::newRow("takeAll") << "takeAll";
    QTest::newRow("the event loop") << "event loop";
    QTest::newRow("post with no room left") << "post";
}

// The broken piece's turn passes without an outcome, what follows it comes in turn, and the failure is
// thrown once, by the takeAll that took everything.
void TestFinishingQueue::workThatThrowsLetsTheRestGoOn()
{
    QFETCH(QString, takenBy);
    QStringList log;
    FinishingQueue queue(2);
    queue.announce(note(log, "a started"));
    queue.post([]() -> FinishingQueue::Outcome { throw quivel::Failure("the disk went away"); });
    queue.announce(note(log, "b started"));
    queue.post(slowWork(log, "b done", 0ms));
    if (takenBy == "event loop") {
        QTRY_COMPARE_WITH_TIMEOUT(log, (QStringList{"a started", "b started", "b done"}), 5000);
    } else if (takenBy == "post") {
        queue.post(slowWork(log, "c done", 0ms)); // two are out: takes the broken one first, never throws
        QCOMPARE(log.mid(0, 2), (QStringList{"a started", "b started"}));
    }
    queue.announce(note(log, "d started"));

    QString thrown;
    try {
        queue.takeAll();
    } catch (const quivel::Failure &failure) {
        thrown = failure.message();
    }
    QCOMPARE(thrown, QStringLiteral("the disk went away"));
    const QStringList expected = takenBy == "post"
                                     ? QStringList{"a started", "b started", "b done", "c done", "d started"}
                                     : QStringList{"a started", "b started", "b done", "d started"};
    QCOMPARE(log, expected);
    queue.takeAll(); // thrown once
    queue.post(slowWork(log, "e done", 0ms));
    queue.takeAll();
    QCOMPARE(log.last(), QStringLiteral("e done"));
}

void TestFinishingQueue::workThatThrowsIsThatPiecesFailure_data()
{
    QTest::addColumn<QString>("takenBy"); // what takes the broken piece's turn
    QTest::addColumn<QString>("thrown");  // what its work throws
    QTest::addColumn<QString>("reason");  // what its failure says
    const QString unexpected = quivel::failureMessage(nullptr);
    QTest::newRow("takeAll, a failure") << "takeAll"
                                        << "failure"
                                        << "the disk went away";
    QTest::newRow("the event loop, a failure") << "event loop"
                                               << "failure"
                                               << "the disk went away";
    QTest::newRow("post with no room left, a failure") << "post"
                                                       << "failure"
                                                       << "the disk went away";
    QTest::newRow("takeAll, a standard exception") << "takeAll"
                                                   << "standard"
                                                   << "no memory for the name";
    QTest::newRow("the event loop, not an exception") << "event loop"
                                                      << "other" << unexpected;
}

// Posted with what its failure is, a piece whose work throws is answered in its own turn, on this thread,
// with what it threw; what follows it comes after it, nothing is thrown at the end, and the queue goes on
// working.
void TestFinishingQueue::workThatThrowsIsThatPiecesFailure()
{
    QFETCH(QString, takenBy);
    QFETCH(QString, thrown);
    QFETCH(QString, reason);
    QStringList log;
    QThread *const ownThread = QThread::currentThread();
    QThread *failedOn = nullptr;
    FinishingQueue queue(2);
    queue.announce(note(log, "a started"));
    queue.post(
        [thrown]() -> FinishingQueue::Outcome {
            if (thrown == "failure")
                throw quivel::Failure("the disk went away");
            if (thrown == "standard")
                throw std::runtime_error("no memory for the name");
            throw 7;
        },
        {},
        [&](std::exception_ptr failure) {
            failedOn = QThread::currentThread();
            log << "a failed: " + quivel::failureMessage(failure);
        });
    queue.announce(note(log, "b started"));
    queue.post(slowWork(log, "b done", 0ms));
    const QString aFailed = "a failed: " + reason;
    if (takenBy == "event loop") {
        QTRY_COMPARE_WITH_TIMEOUT(log, (QStringList{"a started", aFailed, "b started", "b done"}), 5000);
    } else if (takenBy == "post") {
        queue.post(slowWork(log, "c done", 0ms)); // two are out: takes the broken one first
        QCOMPARE(log.mid(0, 3), (QStringList{"a started", aFailed, "b started"}));
    }
    queue.announce(note(log, "d started"));

    try {
        queue.takeAll();
    } catch (...) {
        QFAIL(qPrintable("takeAll threw: " + quivel::failureMessage(std::current_exception())));
    }
    const QStringList expected =
        takenBy == "post" ? QStringList{"a started", aFailed, "b started", "b done", "c done", "d started"}
                          : QStringList{"a started", aFailed, "b started", "b done", "d started"};
    QCOMPARE(log, expected);
    QCOMPARE(failedOn, ownThread);
    queue.post(slowWork(log, "e done", 0ms));
    queue.takeAll();
    QCOMPARE(log.last(), QStringLiteral("e done"));
}

void TestFinishingQueue::aPreparationThatThrowsIsOnlyAHeadStartLost()
{
    QStringList log;
    FinishingQueue queue(4);
    queue.post(slowWork(log, "a done", 0ms), [] { throw quivel::Failure("no head start"); });
    queue.post(slowWork(log, "b done", 0ms));
    queue.takeAll();
    QCOMPARE(log, (QStringList{"a done", "b done"}));
}

QTEST_GUILESS_MAIN(TestFinishingQueue)
#include "test_finishingqueue.moc"
