/*
 * Runs the server binary once for the whole suite against a temporary folder of accounts and dated
 * audio files. It then drives that server with hand-written HTTP requests to check sign-in
 * answers, list filtering by time stamp, file serving with ranges, refusal of names outside the
 * audio folder, pipelined requests, logging, TLS, argument checks and signal shutdown. Most cases
 * read the bytes off the wire through exchangeRaw and splitAnswers, so status, headers and body
 * are compared exactly. The client account class is also run against the same server. initTestCase
 * has to run first, because every case uses its files and the shared m_server.
 */
#include "ServerProcess.h"
#include "StopRequest.h"
#include "TestCertificates.h"
#include "TestFiles.h"
#include "account/U_Usuario.h"
#include "base/Failure.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

QByteArray dayCode(const QDate &date)
{
    // The code is year + month + day − 2000, e.g. 2024-03-05 gives 2024 + 3 + 5 − 2000 = 32;
    // different dates can share a code. Tests send it as the d parameter.
    return QByteArray::number(date.year() + date.month() + date.day() - 2000);
}

QByteArray today()
{
    return dayCode(QDate::currentDate());
}

QStringList namesOf(const QByteArray &json)
{
    QStringList names;
    // Takes the "arquivo" field of each array element; invalid or non-array JSON gives an empty
    // list, which compares equal to QStringList{}.
    for (const QJsonValue &element : QJsonDocument::fromJson(json).array())
        names.append(element.toObject().value("arquivo").toString());
    return names;
}

QByteArray audioBytes(qsizetype size)
{
    // The 10-byte header beginning "ID3" lets tests spot leaked audio by searching for it. The
    // remaining bytes follow a fixed pattern, so the same size always yields the same bytes and
    // expected bodies can be rebuilt with audioBytes. Sizes under 10 still return all 10 header
    // bytes.
    QByteArray bytes("ID3\x04\x00\x00\x00\x00\x00\x00", 10);
    bytes.reserve(size);
    for (qsizetype i = bytes.size(); i < size; ++i)
        bytes.append(char((i * 7919) % 251));
    return bytes;
}

} // namespace

class TestServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void signIn_data();
    void signIn();

    void listFiltersByStamp_data();
    void listFiltersByStamp();
    void listRefusesAccount_data();
    void listRefusesAccount();

    void servesAudioFile();
    void servesEncodedName();
    void refusesNamesOutsideTheFolder_data();
    void refusesNamesOutsideTheFolder();
    void otherRequests_data();
    void otherRequests();
    void keepsConnectionAlive();
    void servesRanges_data();
    void servesRanges();
    void servesHttps();

    void clientSignsInAndListsThroughTheServer();
    void logsEachRequestWithoutPassword();
    void refusesBadStartArguments_data();
    void refusesBadStartArguments();
    void terminationSignalEndsIt();

private:
    // Members are destroyed in reverse order, so m_server, declared last, is killed before m_dir
    // removes the folder the server reads.
    QTemporaryDir m_dir;
    QString m_accounts, m_audio;
    // Contents of new.mp3, kept so whole-file downloads can be compared byte for byte.
    QByteArray m_bigFile;
    ServerProcess m_server;
};

void TestServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_accounts = m_dir.filePath("accounts.json");
    m_audio = m_dir.filePath("audio");
    // Makes a folder named sub.mp3, so a directory with an audio suffix can be requested.
    QVERIFY(QDir().mkpath(m_audio + "/sub.mp3"));
    // One active account, one inactive, and one whose e-mail and password contain +, &, #, a blank
    // and an accented letter, all of which need percent-encoding.
    const QJsonArray accounts{
        QJsonObject{{"email", "radio@example.com"},
                    {"password", "segredo"},
                    {"nome", "Rádio"},
                    {"sobrenome", "Central"},
                    {"cidade", "São Paulo"},
                    {"ativo", true}},
        QJsonObject{{"email", "parada@example.com"},
                    {"password", "segredo"},
                    {"nome", "Parada"},
                    {"sobrenome", "FM"},
                    {"cidade", "Recife"},
                    {"ativo", false}},
        QJsonObject{{"email", "a+b@example.com"},
                    {"password", "p&ss #1+é"},
                    {"nome", "Mais"},
                    {"sobrenome", "Um"},
                    {"cidade", "Natal"},
                    {"ativo", true}},
    };
    QVERIFY(writeAll(m_accounts, QJsonDocument(accounts).toJson()));
    // secret.mp3 sits beside the audio folder, not inside it; the refusal tests search answer
    // bodies for its text.
    QVERIFY(writeAll(m_dir.filePath("secret.mp3"), "outside the folder"));

    // These times order the files oldest first: "Bom dia ç" (a day before old), old, mid at
    // 20:07:10 on 25/07, then new. Expected lists follow that order. notes.txt never appears in
    // them despite its recent time, and mid's upper-case suffix still counts as audio.
    const QDateTime old(QDate(2022, 7, 20), QTime(10, 0));
    const QDateTime mid(QDate(2022, 7, 25), QTime(20, 7, 10));
    const QDateTime recent(QDate(2022, 7, 26), QTime(8, 0));
    QVERIFY(writeAll(m_audio + "/old.mp3", audioBytes(100), old));
    QVERIFY(writeAll(m_audio + "/mid.MP3", audioBytes(200), mid));
    m_bigFile = audioBytes(3 * 1024 * 1024 + 17);
    QVERIFY(writeAll(m_audio + "/new.mp3", m_bigFile, recent));
    QVERIFY(writeAll(m_audio + "/notes.txt", "not audio", recent));
    QVERIFY(writeAll(m_audio + "/Bom dia ç.mp3", audioBytes(50), old.addDays(-1)));
#ifndef Q_OS_WIN // QFile::link makes a shell shortcut there, an ordinary file of the folder
    // link.mp3 points out of the folder to secret.mp3, and the server has to refuse it.
    QVERIFY(QFile::link(m_dir.filePath("secret.mp3"), m_audio + "/link.mp3"));
#endif

    // If start fails, the server's stdout becomes the failure message.
    QVERIFY2(m_server.start(m_accounts, m_audio), m_server.output().constData());
}

void TestServer::signIn_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("expected");

    // Every row except the last two carries today's code. A row whose expected text does not start
    // with '[' is checked as a substring.
    const QByteArray d = "&d=" + today();
    QTest::newRow("active") << "e=radio%40example.com&s=segredo" + d
                            << QByteArray(R"([{"cidade":"São Paulo","email":"radio@example.com",)"
                                          R"("nome":"Rádio","sobrenome":"Central","ativo":"S"}])");
    // The e-mail matches regardless of case, and the answer gives the stored spelling.
    QTest::newRow("e-mail in another letter case")
        << "e=RADIO%40Example.com&s=segredo" + d
        << QByteArray(R"([{"cidade":"São Paulo","email":"radio@example.com",)"
                      R"("nome":"Rádio","sobrenome":"Central","ativo":"S"}])");
    QTest::newRow("inactive") << "e=parada%40example.com&s=segredo" + d
                              << QByteArray(R"([{"cidade":"Recife","email":"parada@example.com",)"
                                            R"("nome":"Parada","sobrenome":"FM","ativo":"N"}])");
    // A refused sign-in is still one array element, holding only ativo "N"; the password
    // comparison is case-sensitive.
    QTest::newRow("wrong password") << "e=radio%40example.com&s=Segredo" + d
                                    << QByteArray(R"([{"ativo":"N"}])");
    QTest::newRow("unknown e-mail") << "e=x%40example.com&s=segredo" + d << QByteArray(R"([{"ativo":"N"}])");
    QTest::newRow("empty credentials") << "e=&s=" + d << QByteArray(R"([{"ativo":"N"}])");
    QTest::newRow("encoded plus, ampersand, number sign, blank and accent")
        << "e=a%2Bb%40example.com&s=p%26ss+%231%2B%C3%A9" + d
        << QByteArray(
               R"([{"cidade":"Natal","email":"a+b@example.com","nome":"Mais","sobrenome":"Um","ativo":"S"}])");
    QTest::newRow("plus sign read as a blank")
        << "e=a+b%40example.com&s=p%26ss+%231%2B%C3%A9" + d << QByteArray(R"([{"ativo":"N"}])");
    // Yesterday's code is accepted too; only the ativo field is checked here.
    QTest::newRow("yesterday's day code")
        << "e=radio%40example.com&s=segredo&d=" + dayCode(QDate::currentDate().addDays(-1))
        << QByteArray(R"("ativo":"S")");
    // A code matching neither today nor yesterday is refused, like a missing one.
    QTest::newRow("day code of another day")
        << "e=radio%40example.com&s=segredo&d=" + QByteArray("999") << QByteArray(R"([{"ativo":"N"}])");
    QTest::newRow("no day code") << QByteArray("e=radio%40example.com&s=segredo")
                                 << QByteArray(R"([{"ativo":"N"}])");
}

void TestServer::signIn()
{
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, expected);
    const RawAnswer answer = getRaw(m_server.port(), "/Get/AplicativoCliente.aspx?" + query);
    QCOMPARE(answer.status, 200);
    // startsWith allows a parameter such as a charset after the type.
    QVERIFY(answer.header("Content-Type").startsWith("application/json"));
    const QJsonDocument got = QJsonDocument::fromJson(answer.body);
    QVERIFY2(got.isArray() && got.array().size() == 1, answer.body.constData());
    // Full expected answers are compared as JSON documents, so key order and spacing do not
    // matter.
    if (expected.startsWith('['))
        QCOMPARE(got, QJsonDocument::fromJson(expected));
    else
        QVERIFY2(answer.body.contains(expected), answer.body.constData());
}

void TestServer::listFiltersByStamp_data()
{
    // Stamps are percent-encoded: %2F is '/', %3A is ':' and '+' is a blank.
    QTest::addColumn<QByteArray>("stamp"); // as the client encodes it
    QTest::addColumn<QStringList>("expected");

    const QStringList all{"Bom dia ç.mp3", "old.mp3", "mid.MP3", "new.mp3"};
    // 25/07/2022 20:07:05 is just before mid's 20:07:10, so mid is listed; 20:07:20 in the next
    // row is after it.
    QTest::newRow("pt_BR date and time")
        << QByteArray("25%2F07%2F2022+20%3A07%3A05") << QStringList{"mid.MP3", "new.mp3"};
    QTest::newRow("pt_BR after the middle file")
        << QByteArray("25%2F07%2F2022+20%3A07%3A20") << QStringList{"new.mp3"};
    QTest::newRow("pt_BR date alone") << QByteArray("26%2F07%2F2022") << QStringList{"new.mp3"};
    // "25/7/2022 8:07" reads as 08:07 on the 25th, before mid, so mid and new are listed.
    QTest::newRow("one-digit month and hour")
        << QByteArray("25%2F7%2F2022+8%3A07") << QStringList{"mid.MP3", "new.mp3"};
    // Regional forms other than day first with a 24-hour clock are not guessed at: everything again.
    QTest::newRow("en_US PM") << QByteArray("7%2F25%2F22+8%3A07%3A20+PM") << all;
    QTest::newRow("en_US date alone") << QByteArray("7%2F26%2F22") << all;
    QTest::newRow("day first, 12-hour") << QByteArray("25%2F07%2F2022+8%3A07%3A20+PM") << all;
    QTest::newRow("month first, four-digit year") << QByteArray("07%2F25%2F2022+20%3A07%3A20") << all;
    // 01/01/2000 predates every file, so everything is listed here, the same result as the
    // fallback for unreadable stamps.
    QTest::newRow("default stamp") << QByteArray("01%2F01%2F2000+00%3A00%3A00") << all;
    QTest::newRow("default empty stamp") << QByteArray("01%2F01%2F2000") << all;
    // A stamp after every file gives an empty list, not the fallback.
    QTest::newRow("later than everything") << QByteArray("01%2F01%2F2099") << QStringList{};
    QTest::newRow("unreadable stamp") << QByteArray("ontem") << all;
    // 31/02 does not exist, so it falls back to listing everything.
    QTest::newRow("impossible date") << QByteArray("31%2F02%2F2022") << all;
    QTest::newRow("empty stamp") << QByteArray() << all;
}

void TestServer::listFiltersByStamp()
{
    QFETCH(QByteArray, stamp);
    QFETCH(QStringList, expected);
    const RawAnswer answer =
        getRaw(m_server.port(),
               "/Get/AplicativoAudios.aspx?e=radio%40example.com&s=segredo&d=" + today() + "&u=" + stamp);
    QCOMPARE(answer.status, 200);
    QCOMPARE(namesOf(answer.body), expected);
}

void TestServer::listRefusesAccount_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::newRow("inactive") << "e=parada%40example.com&s=segredo&u=01%2F01%2F2000&d=" + today();
    QTest::newRow("wrong password") << "e=radio%40example.com&s=x&u=01%2F01%2F2000&d=" + today();
    QTest::newRow("stale day code") << "e=radio%40example.com&s=segredo&u=01%2F01%2F2000&d=" +
                                           QByteArray("999");
}

void TestServer::listRefusesAccount()
{
    QFETCH(QByteArray, query);
    const RawAnswer answer = getRaw(m_server.port(), "/Get/AplicativoAudios.aspx?" + query);
    // List refusals are 403 with no file names in the body, unlike sign-in refusals, which come
    // back as 200.
    QCOMPARE(answer.status, 403);
    QVERIFY(!answer.body.contains("mp3"));
}

void TestServer::servesAudioFile()
{
    // One second back allows for the Date header's whole-second resolution.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const RawAnswer answer = getRaw(m_server.port(), "/Audios/new.mp3");
    QCOMPARE(answer.status, 200);
    // The service's clock, in the one form a Date header takes, so that a client can tell its own from it.
    QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(answer.header("Date")),
                                             "ddd, dd MMM yyyy HH:mm:ss 'GMT'");
    // The literal 'GMT' in the format leaves the time as local, so it is marked UTC before
    // comparing with the current UTC time.
    date.setTimeSpec(Qt::UTC);
    QVERIFY2(date >= before && date <= QDateTime::currentDateTimeUtc(), answer.header("Date").constData());
    QCOMPARE(answer.header("Content-Type"), QByteArray("audio/mpeg"));
    QCOMPARE(answer.header("Content-Length"), QByteArray::number(m_bigFile.size()));
    QCOMPARE(answer.body.size(), m_bigFile.size());
    QVERIFY(answer.body == m_bigFile);
}

void TestServer::servesEncodedName()
{
    // The blank and ç are percent-encoded UTF-8, and the server must decode them to find "Bom dia
    // ç.mp3".
    const RawAnswer answer = getRaw(m_server.port(), "/Audios/Bom%20dia%20%C3%A7.mp3");
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body, audioBytes(50));
}

void TestServer::refusesNamesOutsideTheFolder_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("parent step") << QByteArray("/Audios/../secret.mp3");
    QTest::newRow("encoded parent step") << QByteArray("/Audios/..%2Fsecret.mp3");
    QTest::newRow("encoded dots and slash") << QByteArray("/Audios/%2E%2E%2Fsecret.mp3");
    QTest::newRow("encoded backslash") << QByteArray("/Audios/..%5Csecret.mp3");
    QTest::newRow("absolute path") << ("/Audios/" + QUrl::toPercentEncoding(m_dir.filePath("secret.mp3")));
    // sub.mp3 is a folder, so both a path through it and the folder itself must be refused.
    QTest::newRow("slash inside") << QByteArray("/Audios/sub.mp3/x.mp3");
#ifndef Q_OS_WIN
    QTest::newRow("link leading out") << QByteArray("/Audios/link.mp3");
#endif
    QTest::newRow("folder") << QByteArray("/Audios/sub.mp3");
    QTest::newRow("not audio") << QByteArray("/Audios/notes.txt");
    QTest::newRow("missing") << QByteArray("/Audios/nada.mp3");
    QTest::newRow("no name") << QByteArray("/Audios/");
    // %00 embeds a NUL byte in the name.
    QTest::newRow("control character") << QByteArray("/Audios/new%00.mp3");
}

void TestServer::refusesNamesOutsideTheFolder()
{
    QFETCH(QByteArray, target);
    const RawAnswer answer = getRaw(m_server.port(), target);
    // Either 400 or 404 passes; what matters is that neither the decoy text nor an audio header
    // appears in the body.
    QVERIFY2(answer.status == 400 || answer.status == 404, QByteArray::number(answer.status).constData());
    QVERIFY(!answer.body.contains("outside the folder"));
    QVERIFY(!answer.body.contains("ID3"));
}

void TestServer::otherRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown path") << QByteArray("GET /index.html HTTP/1.1\r\nConnection: close\r\n\r\n")
                                  << 404;
    QTest::newRow("resource in another letter case")
        << QByteArray("GET /get/aplicativocliente.aspx HTTP/1.1\r\nConnection: close\r\n\r\n") << 404;
    QTest::newRow("POST") << QByteArray("POST /Audios/new.mp3 HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << 405;
    // A GET that announces a body is refused with 400.
    QTest::newRow("body announced") << QByteArray(
                                           "GET /Audios/new.mp3 HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc")
                                    << 400;
    QTest::newRow("malformed request line") << QByteArray("HELLO\r\n\r\n") << 400;
    // A 40000-byte request line with no end of head must draw 431; if the server kept waiting
    // instead, no answer would arrive before the timeout.
    QTest::newRow("head without end") << ("GET /" + QByteArray(40000, 'a')) << 431;
}

void TestServer::otherRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    const QList<RawAnswer> answers = splitAnswers(exchangeRaw(m_server.port(), request));
    // Exactly one answer is expected: nothing more follows the error.
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().status, status);
}

void TestServer::keepsConnectionAlive()
{
    // Two requests sent at once on one connection: both answered in order, then the second closes it.
    const QByteArray list =
        "GET /Get/AplicativoAudios.aspx?e=radio%40example.com&s=segredo&u=26%2F07%2F2022&d=" + today() +
        " HTTP/1.1\r\nHost: x\r\n\r\n";
    const QByteArray file = "GET /Audios/mid.MP3 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    // Both requests are written in one piece, so the server must take pipelined requests from one
    // buffer. u=26/07/2022 leaves only new.mp3 in the first list.
    const QList<RawAnswer> answers = splitAnswers(exchangeRaw(m_server.port(), list + file));
    QCOMPARE(answers.size(), 2);
    // The first request has no Connection header, so its answer must say keep-alive.
    QCOMPARE(answers[0].header("Connection"), QByteArray("keep-alive"));
    QCOMPARE(namesOf(answers[0].body), QStringList{"new.mp3"});
    QCOMPARE(answers[1].status, 200);
    QCOMPARE(answers[1].body, audioBytes(200));
}

void TestServer::servesRanges_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<int>("first"); // of the 200-byte file's bytes in the body
    QTest::addColumn<int>("length");
    // A 206 answer carries "start-end/size" with an inclusive end, e.g. "bytes=-30" of 200 bytes
    // is 170 to 199. length −1 marks the 416 rows, whose body is only checked for audio bytes.
    QTest::newRow("none") << QByteArray() << 200 << QByteArray() << 0 << 200;
    QTest::newRow("the rest") << QByteArray("bytes=120-") << 206 << QByteArray("bytes 120-199/200") << 120
                              << 80;
    QTest::newRow("a slice") << QByteArray("bytes=10-19") << 206 << QByteArray("bytes 10-19/200") << 10 << 10;
    QTest::newRow("end past the size")
        << QByteArray("bytes=150-999") << 206 << QByteArray("bytes 150-199/200") << 150 << 50;
    QTest::newRow("the last bytes") << QByteArray("bytes=-30") << 206 << QByteArray("bytes 170-199/200")
                                    << 170 << 30;
    QTest::newRow("the last byte only")
        << QByteArray("bytes=199-") << 206 << QByteArray("bytes 199-199/200") << 199 << 1;
    QTest::newRow("start at the end")
        << QByteArray("bytes=200-") << 416 << QByteArray("bytes */200") << 0 << -1;
    QTest::newRow("start past the end")
        << QByteArray("bytes=5000-6000") << 416 << QByteArray("bytes */200") << 0 << -1;
    // Ranges the server does not serve (several, another unit, malformed, backwards) are ignored,
    // and the whole file comes back as 200 with no Content-Range.
    QTest::newRow("several ranges: the whole file")
        << QByteArray("bytes=0-1,5-6") << 200 << QByteArray() << 0 << 200;
    QTest::newRow("another unit: the whole file")
        << QByteArray("items=0-5") << 200 << QByteArray() << 0 << 200;
    QTest::newRow("malformed: the whole file") << QByteArray("bytes=x-") << 200 << QByteArray() << 0 << 200;
    QTest::newRow("backwards: the whole file") << QByteArray("bytes=9-3") << 200 << QByteArray() << 0 << 200;
}

void TestServer::servesRanges()
{
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(int, first);
    QFETCH(int, length);
    const QByteArray request = "GET /Audios/mid.MP3 HTTP/1.1\r\nHost: x\r\n" +
                               (range.isEmpty() ? QByteArray() : "Range: " + range + "\r\n") +
                               "Connection: close\r\n\r\n";
    const QList<RawAnswer> answers = splitAnswers(exchangeRaw(m_server.port(), request));
    QCOMPARE(answers.size(), 1);
    const RawAnswer &answer = answers.first();
    QCOMPARE(answer.status, status);
    // An empty expected value means the header must be absent, since header() returns empty for a
    // missing one.
    QCOMPARE(answer.header("Content-Range"), contentRange);
    if (length >= 0) {
        // Accept-Ranges is required on both the 200 and 206 answers.
        QCOMPARE(answer.header("Accept-Ranges"), QByteArray("bytes"));
        QCOMPARE(answer.header("Content-Length"), QByteArray::number(length));
        QCOMPARE(answer.body, audioBytes(200).mid(first, length));
    } else {
        QVERIFY(!answer.body.contains("ID3"));
    }

    // A range of a file that is not there is still a 404.
    const QList<RawAnswer> missing = splitAnswers(exchangeRaw(
        m_server.port(), "GET /Audios/nada.mp3 HTTP/1.1\r\nRange: bytes=0-\r\nConnection: close\r\n\r\n"));
    QCOMPARE(missing.size(), 1);
    QCOMPARE(missing.first().status, 404);
}

void TestServer::servesHttps()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("this Qt has no TLS backend");
    TestCertificates certificates;
    QString error;
    QVERIFY2(certificates.make(&error), qPrintable(error));
    // A non-empty reason from whyTlsUntestable skips the test instead of failing it.
    if (const QString why = TestCertificates::whyTlsUntestable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    // A second server on its own port, so that m_server stays plain HTTP; it is killed when this
    // test ends.
    ServerProcess server;
    QVERIFY2(server.start(
                 m_accounts, m_audio,
                 {"--tls-cert", certificates.server().certificate, "--tls-key", certificates.server().key}),
             server.output().constData());
    // Given a certificate, the server reports an https address, and start() takes the scheme from
    // that line.
    QCOMPARE(server.baseUrl().scheme(), QStringLiteral("https"));

    // A client that trusts the test authority reads a range over TLS with full verification.
    QSslSocket socket;
    QSslConfiguration configuration = socket.sslConfiguration();
    configuration.addCaCertificates(certificates.authority());
    // With only the test authority added and VerifyPeer set, the handshake succeeds only if the
    // server's certificate chains to that authority and matches 127.0.0.1.
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket.setSslConfiguration(configuration);
    QByteArray received;
    bool closed = false;
    QList<QSslError> errors;
    QObject::connect(&socket, &QSslSocket::encrypted, [&] {
        // The request is written only after encryption is up, so it never goes out in the clear.
        socket.write("GET /Audios/mid.MP3 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=100-\r\n"
                     "Connection: close\r\n\r\n");
    });
    // TLS errors are recorded, not ignored, so any verification error fails the check after the
    // wait.
    QObject::connect(&socket, &QSslSocket::sslErrors, [&](const QList<QSslError> &e) { errors = e; });
    QObject::connect(&socket, &QSslSocket::readyRead, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QSslSocket::disconnected, [&] { closed = true; });
    QObject::connect(&socket, &QSslSocket::errorOccurred, [&] { closed = true; });
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
    QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).errorString()));
    const QList<RawAnswer> answers = splitAnswers(received);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().status, 206);
    // bytes=100- of the 200-byte file is its second half.
    QCOMPARE(answers.first().body, audioBytes(200).mid(100));

    // Plain HTTP to the TLS port is not answered in the clear.
    const QByteArray plain = exchangeRaw(server.port(), "GET /Audios/mid.MP3 HTTP/1.1\r\n\r\n");
    // The TLS port must not answer plain HTTP with file bytes.
    QVERIFY(!plain.contains("ID3"));
}

void TestServer::clientSignsInAndListsThroughTheServer()
{
    QTemporaryDir profileDir;
    // The profile is kept in cfg.ini inside a temporary folder, and its service is pointed at the
    // shared server.
    TUsuario perfil(profileDir.filePath("cfg.ini"));
    perfil.service().setServer(m_server.baseUrl());
    // The account whose credentials need percent-encoding signs in only if the client encodes them
    // the way the server decodes them.
    QVERIFY(perfil.Login("a+b@example.com", "p&ss #1+é"));
    QCOMPARE(perfil.Nome(), QString("Mais"));
    QCOMPARE(perfil.Cidade(), QString("Natal"));
    // A successful sign-in writes the profile file.
    QVERIFY(QFile::exists(profileDir.filePath("cfg.ini")));

    // Same stamp as the pt_BR row of listFiltersByStamp, with the same result.
    perfil.setUltimaData("25/07/2022 20:07:05");
    QCOMPARE(perfil.getAudios(), (QStringList{"mid.MP3", "new.mp3"}));
    // An empty stamp lists all four audio files.
    perfil.setUltimaData("");
    QCOMPARE(perfil.getAudios().size(), 4);
    // A stamp written under month-first, 12-hour settings reaches the service in the form it reads.
    const auto us = quivel::FormatSettings::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // 8:07:05 PM on 25 July is 20:07:05, before mid; 8:07:20 PM in the next step is after it.
    perfil.setUltimaData("7/25/22 8:07:05 PM");
    QCOMPARE(perfil.getAudios(us), (QStringList{"mid.MP3", "new.mp3"}));
    perfil.setUltimaData("7/25/22 8:07:20 PM");
    QCOMPARE(perfil.getAudios(us), QStringList{"new.mp3"});

    TUsuario inativo(profileDir.filePath("other.ini"));
    inativo.service().setServer(m_server.baseUrl());
    // Both the inactive account and a wrong password must fail sign-in.
    QVERIFY(!inativo.Login("parada@example.com", "segredo"));
    QVERIFY(!inativo.Login("radio@example.com", "errada"));
    // A refused account's list is a failure, never an empty list that would move the stamp on.
    QVERIFY_THROWS_EXCEPTION(quivel::Failure, inativo.getAudios());
}

void TestServer::logsEachRequestWithoutPassword()
{
    // fileLine below comes from servesAudioFile's download of new.mp3, so this case relies on the
    // slots running in declaration order against the same server.
    getRaw(m_server.port(), "/Get/AplicativoCliente.aspx?e=radio%40example.com&s=segredo&d=" + today());
    getRaw(m_server.port(), "/Audios/nada.mp3");
    // Percent escapes in the request line are logged as they came, not taken for placeholders.
    const QByteArray listTarget =
        "/Get/AplicativoAudios.aspx?e=parada%40example.com&s=segredo&u=01%2F01%2F2000%3A&d=" + today();
    getRaw(m_server.port(), listTarget);
    // output() runs the event loop briefly first, so the newest log lines arrive.
    const QByteArray output = m_server.output();
    QVERIFY(output.startsWith("listening on http://127.0.0.1:"));
    QVERIFY(!output.contains("segredo"));
    // Each log line has the client address after a leading field, then the quoted request line
    // with the password replaced by ***, then status and body size.
    const QByteArray signInLine =
        " 127.0.0.1 \"GET /Get/AplicativoCliente.aspx?e=radio%40example.com&s=***&d=";
    const QByteArray missingLine = " 127.0.0.1 \"GET /Audios/nada.mp3 HTTP/1.1\" 404 ";
    const QByteArray fileLine =
        "\"GET /Audios/new.mp3 HTTP/1.1\" 200 " + QByteArray::number(m_bigFile.size()) + "\n";
    QVERIFY2(output.contains(signInLine), output.constData());
    QVERIFY(output.contains(missingLine));
    const QByteArray listLine =
        " 127.0.0.1 \"GET " + QByteArray(listTarget).replace("s=segredo", "s=***") + " HTTP/1.1\" 403 20\n";
    QVERIFY2(output.contains(listLine), output.constData());
    QVERIFY(output.contains(fileLine));
}

void TestServer::refusesBadStartArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Each row lacks or breaks one start argument. ACCOUNTS and AUDIO are replaced by the real
    // paths in the test. The mp3 stands in as an accounts file that is not JSON, and the accounts
    // JSON as a certificate and key that are not PEM.
    QTest::newRow("no accounts") << QStringList{"--audio", "."};
    QTest::newRow("accounts not JSON") << QStringList{"--accounts", "AUDIO/old.mp3", "--audio", "AUDIO"};
    QTest::newRow("missing audio folder") << QStringList{"--accounts", "ACCOUNTS", "--audio", "AUDIO/none"};
    QTest::newRow("certificate without key")
        << QStringList{"--accounts", "ACCOUNTS", "--audio", "AUDIO", "--tls-cert", "ACCOUNTS"};
    QTest::newRow("certificate not PEM") << QStringList{"--accounts", "ACCOUNTS", "--audio",   "AUDIO",
                                                        "--tls-cert", "ACCOUNTS", "--tls-key", "ACCOUNTS"};
    QTest::newRow("bad listen address")
        << QStringList{"--listen", "localhost", "--accounts", "ACCOUNTS", "--audio", "AUDIO"};
}

void TestServer::refusesBadStartArguments()
{
    QFETCH(QStringList, arguments);
    arguments.replaceInStrings("ACCOUNTS", m_accounts).replaceInStrings("AUDIO", m_audio);
    QProcess process;
    process.start(QStringLiteral(QUIVEL_SERVER_BINARY), arguments);
    // A refused start must end on its own within 10 s with exit code 2, write a message to stderr
    // and never print the listening line.
    QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 10000);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(!process.readAllStandardError().isEmpty());
    QVERIFY(!process.readAllStandardOutput().contains("listening"));
}

void TestServer::terminationSignalEndsIt()
{
    for (int signal : {SIGTERM, SIGINT}) {
        // A fresh server for each signal, since each one is stopped.
        ServerProcess server;
        // prepareForStopRequests is called before start().
        prepareForStopRequests(server.process());
        QVERIFY(server.start(m_accounts, m_audio));
        // A served request shows the server is up before the stop is sent.
        QCOMPARE(getRaw(server.port(), "/Audios/old.mp3").status, 200);
        if (!requestStop(server.process(), signal)) // Ctrl+Break on Windows
            QSKIP(stopRequestsUndeliverable);
        QTRY_COMPARE_WITH_TIMEOUT(server.process().state(), QProcess::NotRunning, 10000);
        QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
        // A stop by signal must end as a normal exit with code 0.
        QCOMPARE(server.process().exitCode(), 0);
    }
}

QTEST_GUILESS_MAIN(TestServer)
#include "test_server.moc"
