#include "sync/ProgressPacer.h"

#include <QCoreApplication>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;
using quivel::ProgressPacer;

// The bar is drawn for the first count of a transfer and its last one at once, and otherwise for the
// newest count at most once per interval, never for a count that arrives after the transfer ended.
class TestProgressPacer : public QObject {
    Q_OBJECT

    QList<qint64> m_shown;
    std::unique_ptr<ProgressPacer> m_pacer;
    // The time the pacer reads: moved by the tests only, so a loaded machine cannot stretch it. Its timer
    // for a count held back still runs on the real clock; tests wait for its showing.
    std::chrono::steady_clock::time_point m_clock{};
    ProgressPacer *pacer(std::chrono::milliseconds interval)
    {
        m_pacer = std::make_unique<ProgressPacer>([this](qint64 count) { m_shown.append(count); });
        m_pacer->setInterval(interval);
        m_pacer->setClock([this] { return m_clock; });
        return m_pacer.get();
    }

private slots:
    void init()
    {
        m_shown.clear();
        m_clock = std::chrono::steady_clock::time_point{} + 1h;
    }
    void cleanup() { m_pacer.reset(); }

    void aBurstShowsItsFirstAndLastCount_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QList<qint64>>("expected");
        // With a length the last piece is the total, shown at once; without one it waits its turn.
        QTest::newRow("known length") << qint64(1000) << QList<qint64>{1, 1000};
        QTest::newRow("unknown length") << qint64(-1) << QList<qint64>{1};
    }
    void aBurstShowsItsFirstAndLastCount()
    {
        QFETCH(qint64, total);
        QFETCH(QList<qint64>, expected);
        ProgressPacer *p = pacer(1h);
        p->begin(total);
        for (qint64 count = 1; count <= 1000; ++count)
            p->report(count);
        QCOMPARE(m_shown, expected);
    }

    void theNewestCountIsShownWhenTheIntervalIsOver()
    {
        ProgressPacer *p = pacer(30ms);
        p->begin(-1);
        p->report(10);
        p->report(20);
        p->report(30);
        QCOMPARE(m_shown, (QList<qint64>{10}));
        // Nothing else arrives (a slow link): the newest count still shows, once.
        QTRY_COMPARE(m_shown, (QList<qint64>{10, 30}));
        QTest::qWait(100);
        QCOMPARE(m_shown, (QList<qint64>{10, 30}));
    }

    void countsFarApartAreEachShownAtOnce()
    {
        ProgressPacer *p = pacer(20ms);
        p->begin(1000);
        for (qint64 count : {100, 200, 300}) {
            p->report(count);
            QCOMPARE(m_shown.last(), count);
            m_clock += 40ms;
        }
        QCOMPARE(m_shown, (QList<qint64>{100, 200, 300}));
    }

    void aCountNotYetShownDiesWithItsTransfer()
    {
        ProgressPacer *p = pacer(30ms);
        p->begin(100);
        p->report(10);
        p->report(20);
        p->end(); // the bar is emptied now: 20 must not come back over it
        QTest::qWait(100);
        QCOMPARE(m_shown, (QList<qint64>{10}));
    }

    void aNewTransferStartsAfresh()
    {
        ProgressPacer *p = pacer(1h);
        p->begin(100);
        p->report(50);
        p->report(100);
        p->begin(200);
        p->report(5);
        p->report(6);
        QCOMPARE(m_shown, (QList<qint64>{50, 100, 5}));
    }
};

QTEST_GUILESS_MAIN(TestProgressPacer)
#include "test_progresspacer.moc"
