#include "HttpFixture.h"
#include "net/RateLimiter.h"
#include "net/Session.h"
#include "net/WaitingGet.h"

#include <QBuffer>
#include <QTest>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

QByteArray patternBody(qint64 size)
{
    QByteArray body(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        body[i] = char((i * 13 + i / 509) & 0xFF);
    return body;
}

// A reader that takes every byte the limiter allows as soon as it allows it, on a clock of its own.
struct GreedyReader {
    quivel::http::RateLimiter limiter;
    Clock::time_point now{};

    explicit GreedyReader(qint64 kbps)
    {
        limiter.setClock([this] { return now; });
        limiter.setRate(kbps);
    }
    // Reads for duration; returns the bytes taken.
    qint64 readFor(std::chrono::milliseconds duration)
    {
        const Clock::time_point end = now + duration;
        qint64 taken = 0;
        while (now < end) {
            const qint64 room = limiter.room();
            if (room > 0) {
                limiter.spend(room);
                taken += room;
            }
            now = std::min(end, now + limiter.untilRoom());
        }
        return taken;
    }
};

} // namespace

class TestRateCap : public QObject {
    Q_OBJECT
private slots:
    void limiterKeepsTheRateInEveryWindow_data();
    void limiterKeepsTheRateInEveryWindow();
    void pauseComesBackWithoutABurst();
    void noCapLetsEverythingIn();
    void cappedAnswerArrivesWhole_data();
    void cappedAnswerArrivesWhole();
};

void TestRateCap::limiterKeepsTheRateInEveryWindow_data()
{
    QTest::addColumn<qint64>("kbps");
    QTest::newRow("a rural line's share") << qint64(64);
    QTest::newRow("beside a live stream") << qint64(8000);
    QTest::newRow("a fast line") << qint64(200000);
}

// Over every 2-second window the bytes let in stay within a few per cent of the cap: never full speed,
// never silence.
void TestRateCap::limiterKeepsTheRateInEveryWindow()
{
    QFETCH(qint64, kbps);
    GreedyReader reader(kbps);
    const double perWindow = double(kbps) * 1000 / 8 * 2;
    for (int window = 0; window < 5; ++window) {
        const qint64 taken = reader.readFor(2s);
        QVERIFY2(
            taken >= perWindow * 0.97 && taken <= perWindow * 1.03,
            qPrintable(QStringLiteral("window %1: %2 bytes for %3").arg(window).arg(taken).arg(perWindow)));
    }
}

// Time without reading (the event loop busy, a file being opened) saves up at most a fraction of a window.
void TestRateCap::pauseComesBackWithoutABurst()
{
    const qint64 kbps = 8000;
    GreedyReader reader(kbps);
    reader.readFor(1s);
    reader.now += 5s;
    const qint64 burst = reader.limiter.room();
    QVERIFY2(burst <= kbps * 1000 / 8 / 10, qPrintable(QString::number(burst)));
    // A new cap starts with nothing saved up.
    reader.limiter.setRate(kbps);
    QCOMPARE(reader.limiter.room(), qint64(0));
}

void TestRateCap::noCapLetsEverythingIn()
{
    quivel::http::RateLimiter limiter;
    QVERIFY(!limiter.isLimited());
    QVERIFY(limiter.room() > qint64(1) << 40);
    limiter.setRate(-5);
    QVERIFY(!limiter.isLimited());
}

void TestRateCap::cappedAnswerArrivesWhole_data()
{
    QTest::addColumn<bool>("keepOpen"); // else the server closes the connection right after the body
    QTest::addColumn<bool>("chunked");
    QTest::newRow("kept connection") << true << false;
    QTest::newRow("closed while bytes still wait for the cap") << false << false;
    QTest::newRow("chunked, closed while bytes still wait") << false << true;
}

// The server sends the whole answer at once; the cap lets it in over about two seconds, longer than the
// stall time-out: bytes taken in as the cap allows are no stall, and a close that comes meanwhile ends
// nothing before the last byte is read.
void TestRateCap::cappedAnswerArrivesWhole()
{
    QFETCH(bool, keepOpen);
    QFETCH(bool, chunked);
    HttpFixture server;
    HttpFixture::Answer answer;
    answer.body = patternBody(320 * 1024);
    answer.keepOpen = keepOpen;
    answer.chunked = chunked;
    answer.contentType = "audio/mpeg";
    server.route("/a.mp3", answer);

    quivel::http::Session session;
    session.setRateCap(1200); // 150 kB/s
    quivel::http::Timeouts timeouts;
    timeouts.connect = 5s;
    timeouts.stall = 1s;
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QUrl url = server.baseUrl();
    url.setPath("/a.mp3");
    const quivel::http::Response response = quivel::http::getInto(session, url, sink, {}, timeouts);
    QCOMPARE(response.status, 200);
    QCOMPARE(sink.data().size(), answer.body.size());
    QVERIFY(sink.data() == answer.body);
    QCOMPARE(server.requests().size(), 1);
}

QTEST_GUILESS_MAIN(TestRateCap)
#include "test_ratecap.moc"
