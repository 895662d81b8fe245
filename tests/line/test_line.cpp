#include "HttpFixture.h"
#include "TestFiles.h"
#include "account/U_Usuario.h"
#include "line/SimulatedLine.h"
#include "net/Session.h"
#include "net/WaitingGet.h"
#include "sync/SyncRun.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;
using quivel::SyncRun;
using quivel::http::HttpFailure;
using quivel::line::LineSettings;
using quivel::line::SimulatedLine;
using Answer = HttpFixture::Answer;

namespace {

const QByteArray listPath = "/Get/AplicativoAudios.aspx";
const QByteArray audioPath = "/Audios/a.mp3";

// Audio whose bytes differ from their neighbours', so a rest joined at the wrong place shows.
QByteArray countedAudio(qsizetype size)
{
    QByteArray body("ID3\x04\x00\x00\x00\x00\x00\x00", 10);
    for (qsizetype i = body.size(); i < size; ++i)
        body.append(char((i * 7919 + 1) % 251));
    return body;
}

// The service's answers as quivel-server gives them: one kept connection, and the rest of the file for a
// "Range: bytes=N-".
Answer audioAnswer(const QByteArray &body, const HttpFixture::Request &request)
{
    Answer answer;
    answer.contentType = "audio/mpeg";
    answer.keepOpen = true;
    answer.body = body;
    const QByteArray range = request.header("Range");
    if (range.startsWith("bytes=") && range.endsWith('-')) {
        bool ok = false;
        const qint64 first = range.mid(6, range.size() - 7).toLongLong(&ok);
        if (ok && first > 0 && first < body.size()) {
            answer.status = 206;
            answer.body = body.mid(first);
            answer.extraHeaders = {{"Content-Range", "bytes " + QByteArray::number(first) + '-' +
                                                         QByteArray::number(body.size() - 1) + '/' +
                                                         QByteArray::number(body.size())}};
        }
    }
    return answer;
}

// The service on one end of a simulated line, a run's profile on the other.
struct Station {
    QTemporaryDir root;
    QString pasta;
    HttpFixture server;
    std::unique_ptr<SimulatedLine> line;
    std::unique_ptr<TUsuario> perfil;
    std::unique_ptr<SyncRun> sync;

    Station(const QByteArray &body, const LineSettings &settings, const quivel::http::Timeouts &timeouts)
    {
        Answer list = HttpFixture::json(R"([{"arquivo":"a.mp3"}])");
        list.keepOpen = true;
        server.route(listPath, list);
        server.setHandler([body](const HttpFixture::Request &request) {
            return request.path == audioPath ? audioAnswer(body, request) : HttpFixture::status(404);
        });
        line = std::make_unique<SimulatedLine>(QStringLiteral("127.0.0.1"), server.port(), settings);
        pasta = root.filePath(QStringLiteral("destino"));
        QDir().mkpath(pasta);
        perfil = std::make_unique<TUsuario>(root.filePath(QStringLiteral("cfg.ini")));
        perfil->setEmail(QStringLiteral("radio@example.com"));
        perfil->setSenha(QStringLiteral("x"));
        perfil->setPasta(pasta);
        perfil->setUltimaData(QStringLiteral("01/01/2000 00:00:00"));
        perfil->service().setTimeouts(timeouts);
        sync = std::make_unique<SyncRun>(*perfil);
        sync->setFormatSettings(quivel::FormatSettings::fromLocale(QLocale(QStringLiteral("pt_BR"))));
        sync->setClock([] { return QDateTime(QDate(2022, 7, 25), QTime(20, 7, 5)); });
        sync->setRetryDelays({10ms, 20ms});
        sync->setProgressInterval(0ms); // every count, so that the line is stopped where the test says
    }

    bool listen()
    {
        if (!line->listen())
            return false;
        const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(line->port()));
        perfil->service().setServer(url);
        return true;
    }
    QUrl audioUrl() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/Audios/a.mp3").arg(line->port()));
    }
    QString file(const QString &name) const { return QDir(pasta).filePath(name); }
    QList<HttpFixture::Request> audioRequests() const { return server.requestsFor(audioPath); }

    // The run's failure, empty when it ended well.
    QString run()
    {
        try {
            sync->Sincronizar();
        } catch (const quivel::Failure &failure) {
            return failure.message().isEmpty() ? QStringLiteral("(empty message)") : failure.message();
        }
        return {};
    }
};

} // namespace

// The client over a line like a station's: far from the service, narrow, and at times gone for a while. The
// line runs in this process, between the run and a test server; benchmarks put it in front of quivel-server
// (bench/line).
class TestLine : public QObject {
    Q_OBJECT
private slots:
    void slowLineCompletesAFile();
    void lineStopsMidFile_data();
    void lineStopsMidFile();
    void silencePastTheStallEndsTheTry();
};

// 160 KiB at 128 kbit/s: about 10 s, which CI can afford; bench/line --slow takes a programme of 6 MiB
// over the same line.
void TestLine::slowLineCompletesAFile()
{
    const QByteArray body = countedAudio(160 * 1024);
    LineSettings settings;
    settings.downKbps = 128;
    settings.upKbps = 64;
    Station station(body, settings, {10s, 10s});
    QVERIFY2(station.listen(), qPrintable(station.line->errorString()));
    QElapsedTimer clock;
    clock.start();

    QCOMPARE(station.run(), QString());

    QCOMPARE(readAll(station.file("a.mp3")), body);
    QCOMPARE(readAll(station.file("DORVENTILA.MP3")), body);
    const QList<HttpFixture::Request> requests = station.audioRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].header("Range"), QByteArray());
    QVERIFY(station.line->deliveredDown() > body.size());
    // The file really came at the line's rate (a loaded machine can only make it slower): less a few
    // kilobytes the rate may let through at once, no faster than 128 kbit/s.
    const qint64 leastMs = (body.size() - 4 * 1024) * 8 / 128;
    QVERIFY2(clock.elapsed() >= leastMs,
             qPrintable(QStringLiteral("%1 ms, at least %2 expected").arg(clock.elapsed()).arg(leastMs)));
}

void TestLine::lineStopsMidFile_data()
{
    QTest::addColumn<int>("holdMs"); // how long the line stops; -1: until the client gives up the connection
    QTest::addColumn<bool>("resumed");
    // Shorter than the stall time-out: the same answer goes on where it stopped.
    QTest::newRow("stopped for less than the stall time-out") << 1000 << false;
    // Longer: the try ends; the next one, once the line is back, asks for the rest.
    QTest::newRow("silent past the stall time-out") << -1 << true;
}

void TestLine::lineStopsMidFile()
{
    QFETCH(int, holdMs);
    QFETCH(bool, resumed);
    const QByteArray body = countedAudio(600 * 1000);
    LineSettings settings;
    settings.downKbps = 2000;
    const std::chrono::milliseconds stall = holdMs < 0 ? 1000ms : 4000ms;
    Station station(body, settings, {5s, stall});
    QVERIFY2(station.listen(), qPrintable(station.line->errorString()));

    SimulatedLine &line = *station.line;
    qint64 receivedWhenStopped = -1, receivedAfter = -1;
    bool heldWhenClientLeft = false;
    connect(station.sync.get(), &SyncRun::transferProgress, this, [&](qint64 count) {
        if (receivedWhenStopped < 0 && count >= body.size() / 4) {
            receivedWhenStopped = count;
            if (holdMs < 0)
                line.silence();
            else
                line.pauseFor(std::chrono::milliseconds(holdMs));
        } else if (receivedWhenStopped >= 0 && !line.isHeld()) {
            receivedAfter = count;
        }
    });
    // The client gives up a connection the line keeps silent: the line comes back for the next try.
    connect(&line, &SimulatedLine::clientLeft, this, [&] {
        if (line.isHeld()) {
            heldWhenClientLeft = true;
            line.resume();
        }
    });
    QSignalSpy held(&line, &SimulatedLine::heldChanged);

    QCOMPARE(station.run(), QString());

    QCOMPARE(held.size(), 2); // stopped once, went on once
    QVERIFY(receivedWhenStopped > 0 && receivedWhenStopped < body.size());
    QCOMPARE(receivedAfter, qint64(body.size())); // the file went on after the line came back
    QVERIFY(readAll(station.file("a.mp3")) == body);
    QVERIFY(readAll(station.file("DORVENTILA.MP3")) == body);
    const QList<HttpFixture::Request> requests = station.audioRequests();
    QCOMPARE(heldWhenClientLeft, resumed);
    if (!resumed) {
        // One answer, on the connection the list came on: nothing was asked again.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("Range"), QByteArray());
        QCOMPARE(line.connectionCount(), 1);
        return;
    }
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].header("Range"), QByteArray());
    // The rest from where the first try stopped, on a new connection.
    const QByteArray range = requests[1].header("Range");
    QVERIFY2(range.startsWith("bytes=") && range.endsWith('-'), range.constData());
    const qint64 first = range.mid(6, range.size() - 7).toLongLong();
    QVERIFY2(first >= receivedWhenStopped && first < body.size(), range.constData());
    QVERIFY(requests[1].connection != requests[0].connection);
}

// The try itself: a line that stays silent past the stall time-out ends the request with a time-out that
// names the stall, a cause that passes (the run tries again, above).
void TestLine::silencePastTheStallEndsTheTry()
{
    const QByteArray body = countedAudio(600 * 1000);
    LineSettings settings;
    settings.downKbps = 2000;
    Station station(body, settings, {5s, 1s});
    QVERIFY2(station.listen(), qPrintable(station.line->errorString()));
    SimulatedLine &line = *station.line;
    QSignalSpy left(&line, &SimulatedLine::clientLeft);

    quivel::http::Session session;
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    quivel::http::TransferObserver observer;
    observer.progress = [&](qint64 count) {
        if (count >= body.size() / 4)
            line.silence();
    };
    try {
        quivel::http::getInto(session, station.audioUrl(), sink, observer, {5s, 1s});
        QFAIL("the transfer ended although the line stayed silent");
    } catch (const HttpFailure &failure) {
        QCOMPARE(failure.kind(), HttpFailure::Kind::Timeout);
        QVERIFY(failure.isTransient());
        QVERIFY2(failure.message().contains(QStringLiteral("sent nothing for 1 s")),
                 qPrintable(failure.message()));
    }
    QVERIFY(line.isHeld());
    QVERIFY(sink.size() >= body.size() / 4 && sink.size() < body.size());
    QVERIFY(body.startsWith(sink.data()));
    // The client closed the connection it gave up on; the line saw it while still silent.
    QTRY_COMPARE_WITH_TIMEOUT(left.size(), 1, 10000);
    QCOMPARE(station.audioRequests().size(), 1);
}

QTEST_GUILESS_MAIN(TestLine)
#include "test_line.moc"
