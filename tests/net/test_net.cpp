/*
 * Tests the HTTP client layer against an in-process HttpFixture server reached over loopback. The
 * first group covers pure helpers: HTTP date parsing, CodificarURL's query escaping, charset
 * choice in decodeBody, and the cp1252 codec. The next groups cover requests on the wire,
 * connection reuse, requests sent ahead from a plan, cookies, statuses, time-outs, byte-level
 * answer parsing, and streaming into a sink with observer callbacks. Each test builds its own
 * Session and HttpFixture and routes paths to canned Answers. It then calls getText, getInto or
 * getRangeInto and checks two things: the result or the HttpFailure's kind, message and
 * transience, and the requests the fixture recorded, including which connection carried each. The
 * quit tests run the application's own event loop with a guard timer, so a request that never
 * returns ends the test instead of hanging it.
 */
#include "HttpFixture.h"
#include "base/QuitRequest.h"
#include "base/RetryWait.h"
#include "net/HttpDate.h"
#include "net/Session.h"
#include "net/TextCodec.h"
#include "net/UrlEncoding.h"
#include "net/WaitingGet.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QTcpSocket>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#ifndef Q_OS_WIN
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;
using quivel::http::HttpFailure;
using Kind = quivel::http::HttpFailure::Kind;

// Lets HttpFailure::Kind be stored in a QVariant, which QTest needs for the "kind" column in
// brokenTransfers_data.
Q_DECLARE_METATYPE(HttpFailure::Kind)

namespace {

// What the server does with a request sent ahead.
enum class AheadFate {
    // requestSentAhead waits, with QTRY, until the fixture has logged this request before the test
    // asks for the same address.
    Answered,     // answers it; the answer waits in the connection until it is read
    ClosedSeen,   // closes the connection without answering, and the client sees that before it asks
    // For this fate the test neither waits for the close nor checks whether the server read the
    // request ahead, because that outcome depends on timing.
    ClosedUnseen, // the same, but the client asks at once, before the close reaches it
};

// Two seconds for connecting and two for silence in mid-answer are ample on loopback, and short
// enough that a hang fails the test quickly.
quivel::http::Timeouts shortTimeouts()
{
    quivel::http::Timeouts timeouts;
    timeouts.connect = 2s;
    timeouts.stall = 2s;
    return timeouts;
}

// Appends the target to the base URL as already-escaped bytes in strict mode, so the server
// receives exactly the escapes the test wrote; for example "/q?u=a%26b" arrives as "u=a%26b" and
// is not escaped a second time.
QUrl urlOf(const HttpFixture &server, const QByteArray &target)
{
    return QUrl::fromEncoded(server.baseUrl().toEncoded() + target, QUrl::StrictMode);
}

// A body whose every position differs from its neighbours, so that a lost or repeated piece shows.
QByteArray patternBody(qint64 size)
{
    QByteArray body(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        body[i] = char((i * 7 + i / 251) & 0xFF);
    return body;
}

// Logs an observer's callbacks in the order they come, so a test can compare the whole begin,
// progress, end sequence in one QCOMPARE, while counts keeps every progress value for ordering
// checks.
struct Recorded {
    QStringList events;
    QList<qint64> counts;
    // The three lambdas fill TransferObserver in order: begin, progress, end. They capture this,
    // so the Recorded object must outlive the transfer that uses the observer.
    quivel::http::TransferObserver observer()
    {
        return {[this](qint64 total) { events << QStringLiteral("begin %1").arg(total); },
                [this](qint64 count) {
                    // Consecutive progress calls collapse into one entry, so events does not
                    // depend on how many reads a transfer took; three progress calls in a row
                    // leave a single "progress".
                    if (events.isEmpty() || events.last() != QLatin1String("progress"))
                        events << QStringLiteral("progress");
                    counts << count;
                },
                [this] { events << QStringLiteral("end"); }};
    }
};

// Accepts writes until its capacity is used up, then fails like a full disk.
class FullDevice : public QIODevice {
public:
    // The device opens itself write-only, so a test can pass it straight to getInto as the sink.
    explicit FullDevice(qint64 capacity) : m_capacity(capacity) { open(QIODevice::WriteOnly); }

protected:
    // The device is only written to, so any read fails.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 len) override
    {
        // A write that would pass the capacity fails as a whole, even if part of it would fit.
        // With a capacity of 200 KiB and 64 KiB writes, the fourth write fails (192 + 64 > 200),
        // and 192 KiB stay written.
        if (m_written + len > m_capacity) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_written += len;
        return len;
    }

private:
    qint64 m_capacity;
    qint64 m_written = 0;
};

} // namespace

// Declared after the anonymous namespace that defines AheadFate, so the "fate" column of
// requestSentAhead_data can hold it.
Q_DECLARE_METATYPE(AheadFate)

class TestNet : public QObject {
    Q_OBJECT

private slots:
    void httpDate_data();
    void httpDate();
    void textAnswerCarriesTheServersDate();
    void codificarUrl_data();
    void codificarUrl();
    void decodeBody_data();
    void decodeBody();
    void cp1252RoundTripsEveryByte();
    void cp1252_data();
    void cp1252();

    void requestOnTheWire();
    void queryBytesArriveAsBuilt_data();
    void queryBytesArriveAsBuilt();
    void textIsDecodedByItsDeclaredCharset();
    void oneConnectionCarriesManyRequests();
    void connectionClosedBetweenRequestsIsReopened_data();
    void connectionClosedBetweenRequestsIsReopened();
    void connectionTheServerClosesIsNotReused();
    void requestSentAhead_data();
    void requestSentAhead();
    void plannedRequestsKeepTheLineBusy_data();
    void plannedRequestsKeepTheLineBusy();
    void cookiesAreSentBack();
    void statuses_data();
    void statuses();
    void serverDown();
    void silentServerHitsTheStallTimeout();
    void unreachableServerHitsTheConnectTimeout();
    void slowAnswerIsNotAConnectTimeout();
    void tooLargeTextAnswer_data();
    void tooLargeTextAnswer();
    void answersOnTheByte_data();
    void answersOnTheByte();

    void streamsIntoSink_data();
    void streamsIntoSink();
    void brokenTransfers_data();
    void brokenTransfers();
    void nestedEventLoopsInProgressReports_data();
    void nestedEventLoopsInProgressReports();
    void failedStatusReportsNoTransfer();
    void sinkWriteFailure();
    void observerExceptionCancelsTransfer();

    void quitDuringRequestAbortsAndAppStillExits();
    void requestDuringQuitFailsWithoutSending();
    void quitRequestCancelsWaitsAndRefusesNewRequests();
};

// All four valid rows name the same instant in the three date forms HTTP allows, including extra
// blanks. The rest must yield no value at all.
void TestNet::httpDate_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QDateTime>("moment"); // invalid: not a date
    const QDateTime nov6(QDate(1994, 11, 6), QTime(8, 49, 37), QTimeZone::utc());
    QTest::newRow("preferred form") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << nov6;
    QTest::newRow("RFC 850") << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << nov6;
    // Two-digit years fall in a window: 94 reads as 1994 in the row above, while 26 reads as 2026.
    QTest::newRow("RFC 850, this century")
        << QByteArray("Sunday, 13-Dec-26 08:49:37 GMT")
        << QDateTime(QDate(2026, 12, 13), QTime(8, 49, 37), QTimeZone::utc());
    QTest::newRow("asctime") << QByteArray("Sun Nov  6 08:49:37 1994") << nov6;
    QTest::newRow("extra blanks") << QByteArray("  Sun,  06 Nov 1994 08:49:37 GMT ") << nov6;
    QTest::newRow("empty") << QByteArray() << QDateTime();
    // Only GMT is accepted. A numeric offset gives no value, even though the moment it names is
    // well defined.
    QTest::newRow("another zone") << QByteArray("Sun, 06 Nov 1994 08:49:37 +0200") << QDateTime();
    // Out-of-range fields such as 31 February or hour 25 give no value rather than rolling over
    // into March or the next day.
    QTest::newRow("no such day") << QByteArray("Mon, 31 Feb 2026 08:49:37 GMT") << QDateTime();
    QTest::newRow("no such hour") << QByteArray("Sun, 06 Nov 1994 25:49:37 GMT") << QDateTime();
    // A bare count of seconds is not one of the date forms, so it gives no value.
    QTest::newRow("a number") << QByteArray("1700000000") << QDateTime();
}

void TestNet::httpDate()
{
    QFETCH(QByteArray, header);
    QFETCH(QDateTime, moment);
    const std::optional<QDateTime> read = quivel::http::parseHttpDate(header);
    // An invalid QDateTime in a row stands for "no value expected". Comparing presence first makes
    // both a wrong parse and a missed parse fail, before the moments themselves are compared.
    QCOMPARE(read.has_value(), moment.isValid());
    if (read)
        QCOMPARE(*read, moment);
}

// The Date header comes back raw and unparsed in the answer's date field. With sendDate turned
// off, the fixture omits the header and the field is empty.
void TestNet::textAnswerCarriesTheServersDate()
{
    quivel::http::Session session;
    HttpFixture server;
    HttpFixture::Answer answer = HttpFixture::json("[]");
    answer.date = "Sun, 06 Nov 1994 08:49:37 GMT";
    server.route("/dated", answer);
    answer.sendDate = false;
    server.route("/undated", answer);

    QCOMPARE(quivel::http::getTextAnswer(session, QUrl(server.baseUrl().toString() + "/dated")).date,
             QByteArray("Sun, 06 Nov 1994 08:49:37 GMT"));
    QCOMPARE(quivel::http::getTextAnswer(session, QUrl(server.baseUrl().toString() + "/undated")).date,
             QByteArray());
}

// The rows trace CodificarURL's rules. Letters, digits and !$'()*-.@_ stay as they are, a blank
// becomes '+', and every other character becomes %XX for each of its UTF-8 bytes. That is why '+'
// itself must become %2B, to stay distinct from an encoded blank.
void TestNet::codificarUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("date") << "01/01/2000"
                          << "01%2F01%2F2000";
    QTest::newRow("stamp") << "25/07/2022 20:07:05"
                           << "25%2F07%2F2022+20%3A07%3A05";
    QTest::newRow("kept as is") << "AZaz09!$'()*-.@_"
                                << "AZaz09!$'()*-.@_";
    // Tilde is escaped here, although URLs treat it as unreserved; queryBytesArriveAsBuilt shows
    // that the server still receives it bare.
    QTest::newRow("tilde") << "~"
                           << "%7E";
    QTest::newRow("plus") << "+"
                          << "%2B";
    QTest::newRow("ampersand, number sign, blank") << "a&b#c d"
                                                   << "a%26b%23c+d";
    QTest::newRow("equals, question mark, percent") << "=?%"
                                                    << "%3D%3F%25";
    QTest::newRow("control characters") << QString(QChar(0)) + QChar(0x1F) + QChar(0x7F) << "%00%1F%7F";
    QTest::newRow("two-byte UTF-8") << QString::fromUtf8("é") << "%C3%A9";
    // U+0080 is encoded as its two UTF-8 bytes, not as the single Latin-1 byte 0x80.
    QTest::newRow("Latin-1 range C1") << QString(QChar(0x80)) << "%C2%80";
    QTest::newRow("three-byte UTF-8") << QString::fromUtf8("€") << "%E2%82%AC";
    QTest::newRow("surrogate pair") << QString::fromUtf8("\xF0\x9F\x8E\xB5") << "%F0%9F%8E%B5";
    // An unpaired surrogate has no UTF-8 form, so it is encoded as the UTF-8 bytes of U+FFFD. This
    // holds whether it comes before other text or at the end.
    QTest::newRow("lone high surrogate") << QString(QChar(0xD83C)) + "a"
                                         << "%EF%BF%BDa";
    QTest::newRow("lone low surrogate at end") << "a" + QString(QChar(0xDF75)) << "a%EF%BF%BD";
    QTest::newRow("empty") << ""
                           << "";
}

void TestNet::codificarUrl()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(quivel::CodificarURL(text), encoded);
}

// The rows fix the order decodeBody follows. A charset in an HTML meta tag or an XML declaration
// wins over the Content-Type header's charset. The header's charset wins over the default,
// Latin-1. An unknown or absent charset falls back to Latin-1.
void TestNet::decodeBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("text");

    const QString accents = QString::fromUtf8("São João, ação");
    const QByteArray utf8 = accents.toUtf8();
    const QByteArray latin1 = accents.toLatin1();

    QTest::newRow("content-type utf-8") << utf8 << QByteArray("application/json; charset=utf-8") << accents;
    QTest::newRow("content-type quoted upper case")
        << utf8 << QByteArray("application/json; charset=\"UTF-8\"") << accents;
    QTest::newRow("content-type iso-8859-1")
        << latin1 << QByteArray("text/plain; charset=ISO-8859-1") << accents;
    QTest::newRow("content-type latin1 alias")
        << latin1 << QByteArray("text/plain;charset=latin1") << accents;
    // Without a charset, UTF-8 bytes are read as Latin-1, one character per byte, so each accented
    // letter shows up as two characters. The expected text is built with fromLatin1 to match.
    QTest::newRow("none is latin1") << utf8 << QByteArray("application/json") << QString::fromLatin1(utf8);
    QTest::newRow("no content type is latin1") << latin1 << QByteArray() << accents;
    QTest::newRow("iso-8859-15 euro sign")
        << QByteArray("\xA4 \xBD\xBE \xE7") << QByteArray("text/plain; charset=ISO-8859-15")
        << QString::fromUtf8("€ œŸ ç");
    QTest::newRow("koi8-r") << QByteArray("\xF0\xD2\xC9\xD7\xC5\xD4")
                            << QByteArray("text/plain; charset=koi8-r") << QString::fromUtf8("Привет");
    QTest::newRow("windows-1250") << QByteArray("\x8A\xE8\xF8")
                                  << QByteArray("text/plain; charset=windows-1250")
                                  << QString::fromUtf8("Ščř");
    QTest::newRow("shift_jis") << QByteArray("\x93\xFA\x96\x7B")
                               << QByteArray("text/plain; charset=Shift_JIS") << QString::fromUtf8("日本");
    QTest::newRow("unknown charset is latin1")
        << latin1 << QByteArray("text/plain; charset=x-made-up") << accents;
    QTest::newRow("cp1252 0x80-0x9F")
        << QByteArray("\x80\x82\x85\x8A\x91\x92\x93\x94\x96\x97\x99\x9C\x9F")
        << QByteArray("text/plain; charset=windows-1252") << QString::fromUtf8("€‚…Š‘’“”–—™œŸ");
    // The iso-8859-1 label keeps 0x80 to 0x9F as C1 control characters, while windows-1252 maps
    // that range to printable signs, so the two labels decode these bytes differently.
    QTest::newRow("latin1 keeps 0x80-0x9F as C1")
        << QByteArray("\x80\x9F") << QByteArray("text/plain; charset=iso-8859-1")
        << QString(QChar(0x80)) + QChar(0x9F);
    // A byte that us-ascii does not define becomes one replacement character instead of being
    // dropped.
    QTest::newRow("us-ascii") << QByteArray("plain\xE9") << QByteArray("text/plain; charset=us-ascii")
                              << QString("plain") + QChar(QChar::ReplacementCharacter);
    QTest::newRow("utf-16le") << QByteArray("a\0\xE9\0", 4) << QByteArray("text/plain; charset=utf-16le")
                              << QString::fromUtf8("aé");
    QTest::newRow("utf-16be") << QByteArray("\0a\0\xE9", 4) << QByteArray("text/plain; charset=utf-16be")
                              << QString::fromUtf8("aé");
    // With the FF FE byte-order mark, the text is read little-endian, and the mark itself is not
    // part of the result.
    QTest::newRow("utf-16 with little-endian mark")
        << QByteArray("\xFF\xFE"
                      "a\0",
                      4)
        << QByteArray("text/plain; charset=utf-16") << QString("a");
    // A utf-16 label without a byte-order mark is read big-endian.
    QTest::newRow("utf-16 without mark is big-endian")
        << QByteArray("\0a", 2) << QByteArray("text/plain; charset=utf-16") << QString("a");

    const QByteArray metaCharset =
        "<html><head><meta charset=\"utf-8\"></head><body>" + utf8 + "</body></html>";
    QTest::newRow("html meta charset")
        << metaCharset << QByteArray("text/html")
        << "<html><head><meta charset=\"utf-8\"></head><body>" + accents + "</body></html>";
    const QByteArray httpEquiv = "<html><head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                                 "charset=iso-8859-1\"></head>" +
                                 latin1 + "</html>";
    // The meta tag names iso-8859-1 while the header says utf-8. The document's own declaration
    // wins, so the whole body decodes as Latin-1.
    QTest::newRow("html meta http-equiv overrides header")
        << httpEquiv << QByteArray("text/html; charset=utf-8") << QString::fromLatin1(httpEquiv);
    QTest::newRow("html meta found without content type")
        << metaCharset << QByteArray()
        << "<html><head><meta charset=\"utf-8\"></head><body>" + accents + "</body></html>";
    // A meta tag is only looked for in HTML. Inside a JSON body it is plain text, and the default
    // Latin-1 applies.
    QTest::newRow("meta in json is not read")
        << "[\"<meta charset=utf-8>" + utf8 + "\"]" << QByteArray("application/json")
        << "[\"<meta charset=utf-8>" + QString::fromLatin1(utf8) + "\"]";

    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + utf8 + "</a>";
    QTest::newRow("xml declaration") << xml << QByteArray("application/xml")
                                     << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + accents + "</a>";
    const QByteArray xmlLatin = "<?xml version='1.0' encoding='ISO-8859-1'?><a>" + latin1 + "</a>";
    // As with HTML, an XML declaration in the body overrides the header, so the body decodes as
    // Latin-1 although the header says utf-8.
    QTest::newRow("xml declaration overrides header")
        << xmlLatin << QByteArray("text/xml; charset=utf-8") << QString::fromLatin1(xmlLatin);
    // An empty body gives an empty string whatever the charset.
    QTest::newRow("empty body") << QByteArray() << QByteArray("application/json; charset=utf-8") << QString();
}

void TestNet::decodeBody()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, text);
    QCOMPARE(quivel::text::decodeBody(body, contentType), text);
}

// Each of the 256 byte values, including the ones windows-1252 leaves undefined, must decode to
// exactly one character and encode back to the same byte. So fromCp1252 and toCp1252 are exact
// inverses over all bytes.
void TestNet::cp1252RoundTripsEveryByte()
{
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString text = quivel::text::fromCp1252(all);
    QCOMPARE(text.size(), 256);
    QVERIFY(quivel::text::fitsCp1252(text));
    QCOMPARE(quivel::text::toCp1252(text), all);
}

void TestNet::cp1252_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("fits");
    QTest::newRow("ascii") << "abc=1" << QByteArray("abc=1") << true;
    QTest::newRow("accents") << QString::fromUtf8("ção") << QByteArray("\xE7\xE3o") << true;
    QTest::newRow("euro and quotes") << QString::fromUtf8("€“”") << QByteArray("\x80\x93\x94") << true;
    // 0x80 is the euro sign in cp1252, so U+0080 has no byte of its own. toCp1252 writes '?' and
    // fitsCp1252 reports false.
    QTest::newRow("C1 control without a byte") << QString(QChar(0x80)) << QByteArray("?") << false;
    QTest::newRow("outside the code page") << QString::fromUtf8("aāb") << QByteArray("a?b") << false;
    // A character outside the Basic Multilingual Plane, stored as two UTF-16 units, becomes one
    // '?' rather than two.
    QTest::newRow("surrogate pair is one character")
        << QString::fromUtf8("a\xF0\x9F\x8E\xB5z") << QByteArray("a?z") << false;
}

void TestNet::cp1252()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fits);
    QCOMPARE(quivel::text::toCp1252(text), bytes);
    QCOMPARE(quivel::text::fitsCp1252(text), fits);
}

// The test compares the full request line, which shows that the path and query pass through
// unchanged. It also compares the exact list of header names in order.
void TestNet::requestOnTheWire()
{
    quivel::http::Session session;
    HttpFixture server;
    server.route("/Get/AplicativoCliente.aspx", HttpFixture::json("[]"));
    const QString body = quivel::http::getText(
        session, urlOf(server, "/Get/AplicativoCliente.aspx?e=a@b.com&s=x&d=54"), shortTimeouts());
    QCOMPARE(body, QString("[]"));
    QCOMPARE(server.requests().size(), 1);
    const HttpFixture::Request &request = server.requests().first();
    QCOMPARE(request.requestLine, QByteArray("GET /Get/AplicativoCliente.aspx?e=a@b.com&s=x&d=54 HTTP/1.1"));
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.query, QByteArray("e=a@b.com&s=x&d=54"));
    QCOMPARE(request.header("Accept"), QByteArray(quivel::http::acceptHeader));
    QCOMPARE(request.header("user-agent"), QByteArray(quivel::http::userAgentHeader));
    // Host carries the port because the fixture does not listen on 80.
    QCOMPARE(request.header("Host"), "127.0.0.1:" + QByteArray::number(server.port()));
    QByteArrayList names;
    for (const auto &header : request.headers)
        names << header.first;
    // Only these: no Connection header, so the connection stays open for the next request.
    QCOMPARE(names, QByteArrayList({"Host", "Accept", "User-Agent"}));
}

void TestNet::queryBytesArriveAsBuilt_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("received");
    // Each expected query is "u=" plus CodificarURL's output, as the test builds it. Only the
    // tilde row differs, because QUrl rewrites that escape.
    QTest::newRow("kept characters") << "AZaz09!$'()*-.@_" << QByteArray("u=AZaz09!$'()*-.@_");
    QTest::newRow("stamp") << "25/07/2022 20:07:05" << QByteArray("u=25%2F07%2F2022+20%3A07%3A05");
    QTest::newRow("password with delimiters") << "p&s#w=d?+%" << QByteArray("u=p%26s%23w%3Dd%3F%2B%25");
    QTest::newRow("accents") << QString::fromUtf8("ação€") << QByteArray("u=a%C3%A7%C3%A3o%E2%82%AC");
    // QUrl always decodes an escaped unreserved character; "~" and "%7E" mean the same to any server.
    QTest::newRow("tilde") << "a~b" << QByteArray("u=a~b");
}

void TestNet::queryBytesArriveAsBuilt()
{
    quivel::http::Session session;
    QFETCH(QString, value);
    QFETCH(QByteArray, received);
    HttpFixture server;
    server.route("/q", HttpFixture::json("ok"));
    // CodificarURL encodes the value and urlOf takes the URL as already-encoded bytes, so any
    // change the client makes to the escapes would show up in the query the server received.
    const QByteArray query = "u=" + quivel::CodificarURL(value).toLatin1();
    quivel::http::getText(session, urlOf(server, "/q?" + query), shortTimeouts());
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().query, received);
}

void TestNet::textIsDecodedByItsDeclaredCharset()
{
    quivel::http::Session session;
    HttpFixture server;
    const QString name = QString::fromUtf8("[{\"nome\":\"José\",\"cidade\":\"São Paulo\"}]");
    server.route("/utf8", HttpFixture::json(name.toUtf8()));
    server.route("/latin1", HttpFixture::json(name.toLatin1(), "iso-8859-1"));
    QCOMPARE(quivel::http::getText(session, urlOf(server, "/utf8"), shortTimeouts()), name);
    QCOMPARE(quivel::http::getText(session, urlOf(server, "/latin1"), shortTimeouts()), name);
}

// A length-delimited answer and a chunked one alternate on the same kept connection. That checks
// the client reads each answer to its exact end, since one byte too many or too few would corrupt
// the next answer on that connection.
void TestNet::oneConnectionCarriesManyRequests()
{
    quivel::http::Session session;
    HttpFixture server;
    HttpFixture::Answer list = HttpFixture::json("[]");
    list.keepOpen = true;
    HttpFixture::Answer chunked = HttpFixture::json("[1]");
    chunked.keepOpen = true;
    chunked.chunked = true;
    server.route("/list", list);
    server.route("/chunked", chunked);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(quivel::http::getText(session, urlOf(server, "/list"), shortTimeouts()), QString("[]"));
        QCOMPARE(quivel::http::getText(session, urlOf(server, "/chunked"), shortTimeouts()), QString("[1]"));
    }
    // Three rounds of two paths make six requests, and every one must share the first request's
    // connection.
    QCOMPARE(server.requests().size(), 6);
    for (const HttpFixture::Request &request : server.requests())
        QCOMPARE(request.connection, server.requests().first().connection);
}

void TestNet::connectionClosedBetweenRequestsIsReopened_data()
{
    QTest::addColumn<bool>("closedWhileIdle");
    // The client may have seen the close (its socket is already down) or not (the server closes it just
    // as the next request arrives on it).
    QTest::newRow("closed while idle") << true;
    QTest::newRow("closed as the next request came") << false;
}

void TestNet::connectionClosedBetweenRequestsIsReopened()
{
    quivel::http::Session session;
    QFETCH(bool, closedWhileIdle);
    HttpFixture server;
    HttpFixture::Answer answer = HttpFixture::json("[]");
    answer.keepOpen = true;
    HttpFixture::Answer closing;
    closing.closeSilently = true;
    // In the not-seen row, the second answer in the sequence closes without answering. The client
    // must resend on a new connection, so three requests reach the server.
    if (closedWhileIdle)
        server.route("/list", answer);
    else
        server.routeSequence("/list", {answer, closing, answer});
    QCOMPARE(quivel::http::getText(session, urlOf(server, "/list"), shortTimeouts()), QString("[]"));
    if (closedWhileIdle) {
        server.dropConnections();
        QTRY_VERIFY(!session.idleConnection().isOpen()); // the client has seen the close
    }
    QCOMPARE(quivel::http::getText(session, urlOf(server, "/list"), shortTimeouts()), QString("[]"));
    const QList<HttpFixture::Request> requests = server.requests();
    QCOMPARE(requests.size(), closedWhileIdle ? 2 : 3);
    // In the not-seen row, the middle request went out on the kept connection, so the client did
    // try it before opening another.
    if (!closedWhileIdle)
        QCOMPARE(requests.at(1).connection, requests.at(0).connection); // the kept connection was tried
    QVERIFY(requests.last().connection != requests.first().connection);
}

void TestNet::connectionTheServerClosesIsNotReused()
{
    quivel::http::Session session;
    HttpFixture server;
    server.route("/close", HttpFixture::json("[]")); // answers "Connection: close"
    quivel::http::getText(session, urlOf(server, "/close"), shortTimeouts());
    quivel::http::getText(session, urlOf(server, "/close"), shortTimeouts());
    QCOMPARE(server.requests().size(), 2);
    // Different connection ids show the client opened a new connection rather than writing on the
    // one the server had closed.
    QVERIFY(server.requests().at(0).connection != server.requests().at(1).connection);
}

// Each row gives the first answer's keep-open flag, the planned path, and the path then asked for.
// It also gives what the server must have seen: whether the request went ahead, the status, which
// connection answered, and how many requests arrived for the asked path.
void TestNet::requestSentAhead_data()
{
    QTest::addColumn<bool>("keepFirst");        // the first answer leaves its connection open
    QTest::addColumn<QByteArray>("ahead");      // planned, so sent ahead while the first answer arrives
    QTest::addColumn<QByteArray>("asked");      // then asked for
    QTest::addColumn<bool>("range");            // asked for from byte 3 on
    QTest::addColumn<bool>("wentAhead");        // the server had the request ahead before anyone asked
    QTest::addColumn<int>("status");            // of the answer to asked
    QTest::addColumn<bool>("onKeptOne");        // asked was answered on the first connection
    QTest::addColumn<int>("requests");          // the server's requests for asked, the one ahead included
    QTest::addColumn<AheadFate>("fate");        // what the server does with the request ahead
    QTest::addColumn<bool>("otherSessionAsks"); // asked for on another session than the one that sent ahead

    const AheadFate answered = AheadFate::Answered;
    QTest::newRow("the same address reads the answer ahead")
        << true << QByteArray("/a") << QByteArray("/a") << false << true << 200 << true << 1 << answered
        << false;
    QTest::newRow("a large answer ahead waits in the connection")
        << true << QByteArray("/big") << QByteArray("/big") << false << true << 200 << true << 1 << answered
        << false;
    QTest::newRow("an error ahead is that request's error")
        << true << QByteArray("/missing") << QByteArray("/missing") << false << true << 404 << true << 1
        << answered << false;
    // /b was never planned, so the server has only one request for it. That request is answered on
    // a new connection, because the kept one still holds /a's answer.
    QTest::newRow("another address never takes the answer ahead")
        << true << QByteArray("/a") << QByteArray("/b") << false << true << 200 << false << 1 << answered
        << false;
    // A request from byte 3 differs from the planned request for the whole file, so the answer
    // ahead is not used. A second request for /a, carrying the Range header, goes out on another
    // connection.
    QTest::newRow("a request for the rest never takes the answer ahead")
        << true << QByteArray("/a") << QByteArray("/a") << true << true << 200 << false << 2 << answered
        << false;
    // The first answer closes its connection, so nothing can go ahead on it. The single request
    // for /a comes later, on a new connection.
    QTest::newRow("an answer that closes its connection sends nothing ahead")
        << false << QByteArray("/a") << QByteArray("/a") << false << false << 200 << false << 1 << answered
        << false;
    // The server closes the connection on the request ahead, and the client sees the close before
    // it asks. So /a is sent again on a new connection, making two requests for /a.
    QTest::newRow("a connection closed on the request ahead, seen closed, is asked again")
        << true << QByteArray("/a") << QByteArray("/a") << false << true << 200 << false << 2
        << AheadFate::ClosedSeen << false;
    QTest::newRow("a connection closed on the request ahead as it is read is asked again")
        << true << QByteArray("/a") << QByteArray("/a") << false << false << 200 << false << 2
        << AheadFate::ClosedUnseen << false;
    // The answer ahead waits on the first session's connection. otherSession sends its own
    // request, which makes two for /a, and the first session later still reads the answer ahead
    // without a third request.
    QTest::newRow("another session never takes the answer ahead")
        << true << QByteArray("/a") << QByteArray("/a") << false << true << 200 << false << 2 << answered
        << true;
}

// A planned request goes out on the connection while the answer before it arrives: the server starts on
// it while the caller still works, and only a later request of the same session for exactly the same
// thing reads its answer.
void TestNet::requestSentAhead()
{
    quivel::http::Session session;
    quivel::http::Session otherSession;
    QFETCH(bool, keepFirst);
    QFETCH(QByteArray, ahead);
    QFETCH(QByteArray, asked);
    QFETCH(bool, range);
    QFETCH(bool, wentAhead);
    QFETCH(int, status);
    QFETCH(bool, onKeptOne);
    QFETCH(int, requests);
    QFETCH(AheadFate, fate);
    QFETCH(bool, otherSessionAsks);
    HttpFixture server;
    HttpFixture::Answer first = HttpFixture::json("[]");
    first.keepOpen = keepFirst;
    server.route("/list", first);
    QMap<QByteArray, QByteArray> bodies{
        {"/a", "ID3 body of a"}, {"/b", "ID3 body of b"}, {"/big", patternBody(3 * 1024 * 1024 + 5)}};
    HttpFixture::Answer closing;
    closing.closeSilently = true;
    for (auto it = bodies.cbegin(); it != bodies.cend(); ++it) {
        HttpFixture::Answer answer;
        answer.body = it.value();
        answer.keepOpen = true;
        // For the closing fates, the planned path's first answer closes silently and only its
        // second answer is real. So the request ahead never gets an answer, and the retry gets the
        // body.
        if (fate != AheadFate::Answered && it.key() == ahead)
            server.routeSequence(it.key(), {closing, answer}); // the request ahead is never answered
        else
            server.route(it.key(), answer);
    }
    HttpFixture::Answer missing = HttpFixture::status(404, "no such file");
    missing.keepOpen = true;
    server.route("/missing", missing);

    // The plan is set before the first request, so the request ahead can go out on the /list
    // connection while /list's answer is being read.
    session.planRequests({urlOf(server, ahead)});
    QCOMPARE(quivel::http::getText(session, urlOf(server, "/list"), shortTimeouts()), QString("[]"));
    switch (fate) {
    case AheadFate::Answered:
        // The answer ahead comes while nobody reads it.
        QTRY_COMPARE(server.requestsFor(ahead).size(), wentAhead ? 1 : 0);
        break;
    case AheadFate::ClosedSeen:
        // Waits until the session's kept connection shows closed, so the client must notice the
        // close before it asks.
        QTRY_VERIFY(!session.idleConnection().isOpen());
        break;
    case AheadFate::ClosedUnseen:
        break;
    }
    // Whether the server has read a request on a connection it then closes, before the client sees the
    // close, is a race this row does not look at.
    if (fate != AheadFate::ClosedUnseen)
        QCOMPARE(server.requestsFor(ahead).size(), wentAhead ? 1 : 0);

    quivel::http::Session &asker = otherSessionAsks ? otherSession : session;
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    int answered = 0;
    try {
        const quivel::http::Response response =
            range ? quivel::http::getRangeInto(
                        asker, urlOf(server, asked), 3, sink, [](const auto &) {}, {}, shortTimeouts())
                  : quivel::http::getInto(asker, urlOf(server, asked), sink, {}, shortTimeouts());
        answered = response.status;
        QVERIFY(sink.data() == bodies.value(asked));
    } catch (const HttpFailure &failure) {
        // A 404 waiting ahead surfaces as an HttpFailure of kind Status carrying 404, just as if
        // the request had been sent now.
        answered = failure.status();
        QCOMPARE(failure.kind(), Kind::Status);
    }
    QCOMPARE(answered, status);
    const QList<HttpFixture::Request> askedRequests = server.requestsFor(asked);
    QCOMPARE(askedRequests.size(), requests);
    // The first request recorded is the /list one, so comparing connections with it tells whether
    // asked was answered on the kept connection.
    QCOMPARE(askedRequests.last().connection == server.requests().first().connection, onKeptOne);
    QCOMPARE(askedRequests.last().header("Range"), range ? QByteArray("bytes=3-") : QByteArray());

    if (otherSessionAsks) {
        // The answer ahead stayed on its own session's connection, for that session's request.
        QBuffer own;
        own.open(QIODevice::WriteOnly);
        // The first session reads the answer still waiting on its own connection: the server's
        // count for the planned path stays at requests, so no new request was sent.
        QCOMPARE(quivel::http::getInto(session, urlOf(server, ahead), own, {}, shortTimeouts()).status, 200);
        QVERIFY(own.data() == bodies.value(ahead));
        QCOMPARE(server.requestsFor(ahead).size(), requests);
    }
}

void TestNet::plannedRequestsKeepTheLineBusy_data()
{
    QTest::addColumn<QByteArray>("closing");      // its answer closes the connection; empty for none
    QTest::addColumn<QList<QByteArray>>("asked"); // in this order, after /a; the plan is /a to /f
    QTest::addColumn<QList<int>>("connections");  // the connection that answered each of asked

    const QList<QByteArray> all{"/b", "/c", "/d", "/e", "/f"};
    // Every planned answer keeps the connection open, so all five later answers come on connection
    // 1, the one /a used.
    QTest::newRow("the whole plan on one connection") << QByteArray() << all << QList<int>{1, 1, 1, 1, 1};
    // /c's answer closes connection 1. /d, /e and /f were waiting ahead on it, so they must be
    // sent again on connection 2.
    QTest::newRow("after an answer that closes, the rest on a new connection")
        << QByteArray("/c") << all << QList<int>{1, 1, 2, 2, 2};
    // Skipping /b leaves /b's answer ahead unread on connection 1, so that connection is not used
    // for /c. All four later paths come on connection 2.
    QTest::newRow("a planned file not asked for leaves its connection")
        << QByteArray() << QList<QByteArray>{"/c", "/d", "/e", "/f"} << QList<int>{2, 2, 2, 2};
}

// While an answer arrives, the next planned requests go out on its connection, so that the server starts
// each answer while the one before is still on the line; every answer still reaches its own request.
void TestNet::plannedRequestsKeepTheLineBusy()
{
    QFETCH(QByteArray, closing);
    QFETCH(QList<QByteArray>, asked);
    QFETCH(QList<int>, connections);
    HttpFixture server;
    // /a is over 3 MiB, so its transfer lasts long enough for later planned requests to go out on
    // its connection while it arrives.
    QMap<QByteArray, QByteArray> bodies{{"/a", patternBody(3 * 1024 * 1024 + 7)}};
    QList<quivel::http::Address> plan;
    for (const QByteArray path : {"/a", "/b", "/c", "/d", "/e", "/f"}) {
        if (path != "/a")
            bodies.insert(path, "ID3 body of " + path);
        HttpFixture::Answer answer;
        answer.body = bodies.value(path);
        // Only the row's closing path sets keepOpen to false; with an empty closing, no path
        // matches.
        answer.keepOpen = path != closing;
        server.route(path, answer);
        plan.append(urlOf(server, path));
    }
    quivel::http::Session session;
    session.planRequests(plan);

    QBuffer first;
    first.open(QIODevice::WriteOnly);
    QCOMPARE(quivel::http::getInto(session, urlOf(server, "/a"), first, {}, shortTimeouts()).status, 200);
    QVERIFY(first.data() == bodies.value("/a"));
    // The next file was asked for before anyone asked for it.
    QTRY_COMPARE(server.requestsFor("/b").size(), 1);
    // The request ahead for /b used the first connection, the one that carried /a.
    QCOMPARE(server.requestsFor("/b").first().connection, 1);

    for (qsizetype i = 0; i < asked.size(); ++i) {
        const QByteArray &path = asked.at(i);
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        QCOMPARE(quivel::http::getInto(session, urlOf(server, path), sink, {}, shortTimeouts()).status, 200);
        QCOMPARE(sink.data(), bodies.value(path));
        QCOMPARE(server.requestsFor(path).last().connection, connections.at(i));
    }
    // /a was requested once: the plan's first entry was satisfied by the request that asked for
    // it, and was not sent ahead a second time.
    QCOMPARE(server.requestsFor("/a").size(), 1);
}

void TestNet::cookiesAreSentBack()
{
    quivel::http::Session session;
    HttpFixture server;
    HttpFixture::Answer signIn = HttpFixture::json("[]");
    signIn.extraHeaders = {{"Set-Cookie", "ASP.NET_SessionId=abc123; path=/; HttpOnly"},
                           {"Set-Cookie", "lang=pt; Path=/Get"}};
    server.route("/Get/AplicativoCliente.aspx", signIn);
    server.route("/Get/AplicativoAudios.aspx", HttpFixture::json("[]"));
    server.route("/Audios/a.mp3", HttpFixture::json("x"));
    quivel::http::getText(session, urlOf(server, "/Get/AplicativoCliente.aspx"), shortTimeouts());
    // The first request carries no Cookie header, because cookies only come from answers.
    QCOMPARE(server.requests().first().header("Cookie"), QByteArray());
    quivel::http::getText(session, urlOf(server, "/Get/AplicativoAudios.aspx"), shortTimeouts());
    quivel::http::getText(session, urlOf(server, "/Audios/a.mp3"), shortTimeouts());
    const QByteArray sent = server.requestsFor("/Get/AplicativoAudios.aspx").first().header("Cookie");
    // Both cookies go to /Get/AplicativoAudios.aspx, because path=/ and Path=/Get both cover it.
    // Their order is not fixed, so the check uses contains.
    QVERIFY2(sent.contains("ASP.NET_SessionId=abc123") && sent.contains("lang=pt"), sent.constData());
    // The path a cookie names limits where it goes.
    QCOMPARE(server.requestsFor("/Audios/a.mp3").first().header("Cookie"),
             QByteArray("ASP.NET_SessionId=abc123"));
    // They belong to the session that was answered: another one sends none.
    quivel::http::Session otherSession;
    quivel::http::getText(otherSession, urlOf(server, "/Get/AplicativoAudios.aspx"), shortTimeouts());
    QCOMPARE(server.requestsFor("/Get/AplicativoAudios.aspx").last().header("Cookie"), QByteArray());

    // A cookie the server expires is sent no more.
    HttpFixture::Answer signOut = HttpFixture::json("[]");
    // Max-Age=0 expires both cookies at once, so requests after this answer carry no Cookie header
    // at all.
    signOut.extraHeaders = {{"Set-Cookie", "ASP.NET_SessionId=; path=/; Max-Age=0"},
                            {"Set-Cookie", "lang=; Path=/Get; Max-Age=0"}};
    server.route("/Get/Sair.aspx", signOut);
    quivel::http::getText(session, urlOf(server, "/Get/Sair.aspx"), shortTimeouts());
    // Clearing the recorded requests makes first() the request sent after the sign-out.
    server.clearRequests();
    quivel::http::getText(session, urlOf(server, "/Get/AplicativoAudios.aspx"), shortTimeouts());
    QCOMPARE(server.requests().first().header("Cookie"), QByteArray());
}

// Transient marks statuses worth retrying: 408, 429 and 5xx are transient, while 302 and 404 are
// not. The expected message is always just the status line, never the body.
void TestNet::statuses_data()
{
    QTest::addColumn<HttpFixture::Answer>("answer");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("transient");

    QTest::newRow("200") << HttpFixture::json("[{\"a\":1}]") << true << "[{\"a\":1}]" << false;
    QTest::newRow("204 empty") << HttpFixture::status(204, {}, {}) << true << "" << false;
    HttpFixture::Answer redirect = HttpFixture::status(302, "moved", "text/html");
    redirect.extraHeaders = {{"Location", "/elsewhere"}};
    // The redirect is not followed: the 302 itself is the failure, and the final check shows
    // /elsewhere was never requested.
    QTest::newRow("302 not followed") << redirect << false << "HTTP/1.1 302 Found" << false;
    QTest::newRow("404") << HttpFixture::status(404, "<html>gone</html>") << false << "HTTP/1.1 404 Not Found"
                         << false;
    QTest::newRow("408") << HttpFixture::status(408) << false << "HTTP/1.1 408 Request Timeout" << true;
    QTest::newRow("429") << HttpFixture::status(429) << false << "HTTP/1.1 429 Too Many Requests" << true;
    QTest::newRow("500 with a page")
        << HttpFixture::status(500, "<html><body><h1>Server Error in '/' Application.</h1></body></html>")
        << false << "HTTP/1.1 500 Internal Server Error" << true;
    HttpFixture::Answer ownReason = HttpFixture::status(503);
    ownReason.reason = "Down For Maintenance";
    // The reason phrase in the message is the server's own, not the standard one for 503.
    QTest::newRow("503 own reason") << ownReason << false << "HTTP/1.1 503 Down For Maintenance" << true;
}

void TestNet::statuses()
{
    quivel::http::Session session;
    QFETCH(HttpFixture::Answer, answer);
    QFETCH(bool, succeeds);
    QFETCH(QString, text);
    QFETCH(bool, transient);

    HttpFixture server;
    server.route("/r", answer);
    server.route("/elsewhere", HttpFixture::json("followed"));
    // The URL's query carries a value. Because the whole message must equal the status line, it
    // contains neither the URL nor its query.
    const QUrl url = urlOf(server, "/r?s=secret");
    try {
        const QString body = quivel::http::getText(session, url, shortTimeouts());
        QVERIFY2(succeeds, "a failing status was reported as success");
        QCOMPARE(body, text);
    } catch (const HttpFailure &failure) {
        QVERIFY2(!succeeds, qPrintable(failure.message()));
        QCOMPARE(failure.kind(), Kind::Status);
        QCOMPARE(failure.status(), answer.status);
        // The status line alone, as the server sent it.
        QCOMPARE(failure.message(), text);
        QCOMPARE(failure.isTransient(), transient);
    }
    QCOMPARE(server.requestsFor("/elsewhere").size(), 0);
}

void TestNet::serverDown()
{
    quivel::http::Session session;
    quint16 port = 0;
    {
        // The fixture is destroyed at the end of this block, so its port no longer has a listener
        // when the request is made.
        HttpFixture gone;
        port = gone.port();
    }
    const QUrl url(QString("http://127.0.0.1:%1/Get/AplicativoCliente.aspx").arg(port));
    try {
        quivel::http::getText(session, url, shortTimeouts());
        QFAIL("a closed port gave an answer");
    } catch (const HttpFailure &failure) {
        QCOMPARE(failure.kind(), Kind::Network);
        QCOMPARE(
            failure.message(),
            QString("Could not connect to the server 127.0.0.1:%1: it refused the connection. The network "
                    "reached it, but the service is not running at that address: check the server's address, "
                    "or wait for the service.")
                .arg(port));
        // A refused connection counts as transient, since the service may be running later.
        QVERIFY(failure.isTransient());
    }
}

void TestNet::silentServerHitsTheStallTimeout()
{
    quivel::http::Session session;
    HttpFixture server;
    HttpFixture::Answer silent;
    silent.neverAnswer = true;
    server.route("/silent", silent);
    quivel::http::Timeouts timeouts;
    timeouts.connect = 2s;
    timeouts.stall = 300ms;
    try {
        quivel::http::getText(session, urlOf(server, "/silent"), timeouts);
        QFAIL("a server that never answers gave an answer");
    } catch (const HttpFailure &failure) {
        QCOMPARE(failure.kind(), Kind::Timeout);
        // The message gives the stall in seconds with one decimal, so 300 ms reads "0.3 s".
        QVERIFY2(failure.message().contains("sent nothing for 0.3 s"), qPrintable(failure.message()));
        QVERIFY(failure.isTransient());
    }
    // The one request did reach the server, so the time-out came while waiting for the answer, not
    // while connecting.
    QCOMPARE(server.requests().size(), 1);
}

void TestNet::unreachableServerHitsTheConnectTimeout()
{
    quivel::http::Session session;
#ifdef Q_OS_WIN
    QSKIP("Windows answers a connection to a full accept queue with a reset at once: no loopback "
          "address leaves a connection attempt unanswered");
#else
    // A listening socket whose accept queue is full drops new connection attempts, so the connection
    // is never made: the closest a test can come to a host that does not answer.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // The listener never calls accept, so its queue only drains if the process accepts; with a
    // backlog of 0, the filler connection below takes the queue.
    QCOMPARE(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const quint16 port = ntohs(address.sin_port);

    // filler connects first and is never accepted. It must stay alive until the request has timed
    // out.
    QTcpSocket filler;
    filler.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(filler.waitForConnected(2000));

    quivel::http::Timeouts timeouts;
    timeouts.connect = 400ms;
    timeouts.stall = 5s;
    try {
        quivel::http::getText(session, QUrl(QString("http://127.0.0.1:%1/x").arg(port)), timeouts);
        ::close(listener);
        QFAIL("a connection that cannot be made gave an answer");
    } catch (const HttpFailure &failure) {
        ::close(listener);
        QCOMPARE(failure.kind(), Kind::Timeout);
        // "0.4 s" comes from the 400 ms connect time-out. The 5 s stall time-out is far longer, so
        // the failure can only be the connect time-out.
        QCOMPARE(failure.message(),
                 QString("Could not connect to the server 127.0.0.1:%1 within 0.4 s. Check this computer's "
                         "internet connection.")
                     .arg(port));
        QVERIFY(failure.isTransient());
    }
#endif
}

// The connection is made at once and the answer arrives after 600 ms, three times the 200 ms
// connect time-out. So the connect time-out must stop once connected, and the 3 s stall time-out
// covers the wait.
void TestNet::slowAnswerIsNotAConnectTimeout()
{
    quivel::http::Session session;
    HttpFixture server;
    HttpFixture::Answer slow = HttpFixture::json("late");
    slow.delayMs = 600;
    server.route("/slow", slow);
    quivel::http::Timeouts timeouts;
    timeouts.connect = 200ms;
    timeouts.stall = 3s;
    QCOMPARE(quivel::http::getText(session, urlOf(server, "/slow"), timeouts), QString("late"));
}

void TestNet::tooLargeTextAnswer_data()
{
    QTest::addColumn<bool>("sendLength");
    QTest::newRow("announced length") << true;
    QTest::newRow("no length") << false;
}

void TestNet::tooLargeTextAnswer()
{
    quivel::http::Session session;
    QFETCH(bool, sendLength);
    HttpFixture server;
    HttpFixture::Answer big = HttpFixture::json(QByteArray(5 * 1024 * 1024, 'a'));
    big.sendLength = sendLength;
    server.route("/big", big);
    try {
        quivel::http::getText(session, urlOf(server, "/big"), shortTimeouts());
        QFAIL("a 5 MB answer was accepted");
    } catch (const HttpFailure &failure) {
        // The default limit is 1048576 bytes, as the message shows. A 5 MiB body fails with
        // TooLarge whether its length is announced up front or only found while reading.
        QCOMPARE(failure.kind(), Kind::TooLarge);
        QVERIFY2(failure.message().contains("larger than 1048576 bytes"), qPrintable(failure.message()));
        // Not transient, because asking again would bring the same oversized answer.
        QVERIFY(!failure.isTransient());
    }

    // Exactly at the limit is still accepted.
    HttpFixture::Answer limit = HttpFixture::json(QByteArray(1024, 'b'));
    limit.sendLength = sendLength;
    server.route("/limit", limit);
    // The fourth argument sets the limit to 1024, and a body of exactly 1024 bytes passes, so the
    // limit is inclusive.
    QCOMPARE(quivel::http::getText(session, urlOf(server, "/limit"), shortTimeouts(), 1024).size(), 1024);
}

void TestNet::answersOnTheByte_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("result"); // the text, or the start of the failure's message

    const QString invalid = QStringLiteral("The server 127.0.0.1:%1 sent an answer that is not valid HTTP");
    // Bytes after the Content-Length are ignored, so the text is exactly the 2 announced bytes.
    QTest::newRow("HTTP/1.0 with length")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nokIGNORED") << true << "ok";
    QTest::newRow("bare line feeds") << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nok") << true
                                     << "ok";
    // An interim 100 answer is skipped, and the 200 after it is the answer.
    QTest::newRow("interim 100 skipped")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << true
        << "ok";
    // The line starting with a blank continues the header above it, and header names match in any
    // case.
    QTest::newRow("header folded and cased")
        << QByteArray("HTTP/1.1 200 OK\r\nX-A: 1\r\n 2\r\ncontent-LENGTH: 2\r\n\r\nok") << true << "ok";
    QTest::newRow("chunked with extension and trailer")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "3;x=y\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n")
        << true << "abc0123456789";
    // A repeated Content-Length is accepted when all its values agree. The conflicting row below,
    // with 2 and 3, is invalid.
    QTest::newRow("equal lengths repeated")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\n\r\nok") << true << "ok";
    QTest::newRow("status line of the server kept")
        << QByteArray("HTTP/1.0 404 Nao Encontrado\r\nContent-Length: 0\r\n\r\n") << false
        << "HTTP/1.0 404 Nao Encontrado";
    // Each control byte in the reason phrase is shown as '?', so two control bytes give two
    // question marks, and the printable rest is kept.
    QTest::newRow("control characters in the reason are not shown")
        << QByteArray("HTTP/1.1 500 Bad\x07\x1b[2J\r\n\r\n") << false << "HTTP/1.1 500 Bad??[2J";
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n") << false << invalid;
    QTest::newRow("status without digits") << QByteArray("HTTP/1.1 2x0 OK\r\n\r\n") << false << invalid;
    QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nok") << false
                                     << invalid;
    QTest::newRow("conflicting lengths")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok") << false
        << invalid;
    QTest::newRow("malformed header")
        << QByteArray("HTTP/1.1 200 OK\r\nno colon here\r\n\r\nok") << false << invalid;
    QTest::newRow("malformed chunk size")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n") << false
        << invalid;
    // The chunk announces 2 bytes but 3 follow, so the answer is rejected instead of being
    // trimmed.
    QTest::newRow("chunk longer than announced")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n") << false
        << invalid;
    // A head of 70 KiB with no end is rejected as invalid rather than buffered while waiting for
    // more.
    QTest::newRow("endless head") << "HTTP/1.1 200 OK\r\n" + QByteArray(70 * 1024, 'x') << false << invalid;
    // A close before the head is complete reads as no answer at all, the same as a bare line
    // break.
    QTest::newRow("head cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-") << false
                                    << "The server 127.0.0.1:%1 closed the connection without answering";
    QTest::newRow("nothing at all") << QByteArray("\r\n") << false
                                    << "The server 127.0.0.1:%1 closed the connection without answering";
    // For a cut chunked body, the message gives the bytes received, 3, and no total, because
    // chunked answers announce none.
    QTest::newRow("chunked cut before the last chunk")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n") << false
        << "The server 127.0.0.1:%1 closed the connection after 3 bytes, before the answer was complete";
    // With a Content-Length, the message gives both counts: 3 of 10 bytes.
    QTest::newRow("length cut short")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc") << false
        << "The server 127.0.0.1:%1 closed the connection after 3 of 10 bytes";
    // With neither a length nor chunking, the body runs until the close, and that counts as
    // success.
    QTest::newRow("no length ends at the close")
        << QByteArray("HTTP/1.1 200 OK\r\n\r\nall of it") << true << "all of it";
}

void TestNet::answersOnTheByte()
{
    quivel::http::Session session;
    QFETCH(QByteArray, raw);
    QFETCH(bool, succeeds);
    QFETCH(QString, result);
    HttpFixture server;
    HttpFixture::Answer answer;
    answer.raw = raw;
    server.route("/x", answer);
    try {
        const QString text = quivel::http::getText(session, urlOf(server, "/x"), shortTimeouts());
        QVERIFY2(succeeds, qPrintable("accepted: " + text));
        QCOMPARE(text, result);
    } catch (const HttpFailure &failure) {
        QVERIFY2(!succeeds, qPrintable(failure.message()));
        // %1 stands for the fixture's port, which is only known once the server exists. startsWith
        // leaves room for more detail after the expected start.
        const QString expected = result.contains("%1") ? result.arg(server.port()) : result;
        QVERIFY2(failure.message().startsWith(expected), qPrintable(failure.message()));
    }
}

void TestNet::streamsIntoSink_data()
{
    QTest::addColumn<bool>("sendLength");
    QTest::addColumn<bool>("chunked");
    QTest::newRow("with length") << true << false;
    QTest::newRow("without length") << false << false;
    QTest::newRow("chunked") << false << true;
}

void TestNet::streamsIntoSink()
{
    quivel::http::Session session;
    QFETCH(bool, sendLength);
    QFETCH(bool, chunked);
    const QByteArray body = patternBody(3 * 1024 * 1024 + 17);
    HttpFixture server;
    HttpFixture::Answer answer;
    answer.body = body;
    answer.contentType = "audio/mpeg";
    answer.sendLength = sendLength;
    answer.chunked = chunked;
    // In the chunked row, 100 000-byte chunks split the body of 3145745 bytes into 32 pieces, so
    // progress is reported many times.
    answer.chunkSize = 100 * 1000;
    server.route("/Audios/a.mp3", answer);

    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    Recorded recorded;
    const quivel::http::Response response = quivel::http::getInto(session, urlOf(server, "/Audios/a.mp3"),
                                                                  sink, recorded.observer(), shortTimeouts());

    QCOMPARE(response.status, 200);
    QCOMPARE(response.contentType, QByteArray("audio/mpeg"));
    QCOMPARE(response.bytes, body.size());
    QVERIFY(sink.data() == body);
    // begin receives the total only when a Content-Length was sent and the body is not chunked;
    // otherwise it receives -1.
    const qint64 announced = sendLength && !chunked ? body.size() : -1;
    QCOMPARE(recorded.events,
             QStringList({QString("begin %1").arg(announced), QString("progress"), QString("end")}));
    QVERIFY(recorded.counts.size() > 1);
    QCOMPARE(recorded.counts.last(), body.size());
    // Progress counts must strictly increase; a repeated or smaller count would fail here.
    for (qsizetype i = 1; i < recorded.counts.size(); ++i)
        QVERIFY(recorded.counts[i] > recorded.counts[i - 1]);
}

void TestNet::brokenTransfers_data()
{
    QTest::addColumn<HttpFixture::Answer>("answer");
    QTest::addColumn<HttpFailure::Kind>("kind");

    // A dropped connection must be a Network failure and a server that goes quiet mid-body a
    // Timeout, with and without a length.
    const QByteArray body = patternBody(400 * 1024);
    HttpFixture::Answer dropped;
    dropped.body = body;
    dropped.dropAfter = 100 * 1024;
    QTest::newRow("dropped with length") << dropped << Kind::Network;

    HttpFixture::Answer droppedChunked = dropped;
    droppedChunked.chunked = true;
    droppedChunked.chunkSize = 30 * 1000;
    QTest::newRow("dropped chunked") << droppedChunked << Kind::Network;

    HttpFixture::Answer stalled;
    stalled.body = body;
    // After 100 KiB the server stops sending but keeps the connection open, so only the 300 ms
    // stall time-out can end the transfer.
    stalled.stallAfter = 100 * 1024;
    QTest::newRow("stalled with length") << stalled << Kind::Timeout;

    HttpFixture::Answer stalledNoLength = stalled;
    stalledNoLength.sendLength = false;
    QTest::newRow("stalled without length") << stalledNoLength << Kind::Timeout;
}

void TestNet::brokenTransfers()
{
    quivel::http::Session session;
    QFETCH(HttpFixture::Answer, answer);
    QFETCH(HttpFailure::Kind, kind);
    HttpFixture server;
    server.route("/Audios/a.mp3", answer);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    Recorded recorded;
    quivel::http::Timeouts timeouts;
    timeouts.connect = 2s;
    timeouts.stall = 300ms;
    try {
        quivel::http::getInto(session, urlOf(server, "/Audios/a.mp3"), sink, recorded.observer(), timeouts);
        QFAIL("a broken transfer was reported as complete");
    } catch (const HttpFailure &failure) {
        QCOMPARE(failure.kind(), kind);
        QVERIFY(failure.isTransient());
        QVERIFY2(failure.message().contains(QString("127.0.0.1:%1").arg(server.port())),
                 qPrintable(failure.message()));
    }
    QVERIFY(!recorded.events.isEmpty());
    // The transfer had started when it broke, and end still came on the failure path, so an
    // observer can always close what begin opened.
    QVERIFY(recorded.events.first().startsWith("begin"));
    QCOMPARE(recorded.events.last(), QString("end"));
    // Only part of the body reached the sink.
    QVERIFY(sink.data().size() < answer.body.size());
}

void TestNet::nestedEventLoopsInProgressReports_data()
{
    QTest::addColumn<bool>("sendLength");
    QTest::addColumn<bool>("chunked");
    QTest::newRow("with length") << true << false;
    QTest::newRow("ended by the close") << false << false;
    QTest::newRow("chunked") << false << true;
}

// A progress display repaints, and a message box may open, while bytes and the close keep arriving.
void TestNet::nestedEventLoopsInProgressReports()
{
    quivel::http::Session session;
    QFETCH(bool, sendLength);
    QFETCH(bool, chunked);
    const QByteArray body = patternBody(512 * 1024 + 3);
    HttpFixture server;
    HttpFixture::Answer answer;
    answer.body = body;
    answer.sendLength = sendLength;
    answer.chunked = chunked;
    answer.chunkSize = 8 * 1024;
    server.route("/Audios/a.mp3", answer);

    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    int reports = 0;
    quivel::http::TransferObserver observer;
    observer.progress = [&](qint64) {
        // Only one report in eight, the 1st, 9th and so on, runs a 5 ms nested loop. So bytes and
        // the close arrive while the client is inside its own callback, and the body must still
        // arrive complete and in order.
        if (++reports % 8 != 1)
            return;
        QEventLoop nested;
        QTimer::singleShot(5, &nested, &QEventLoop::quit);
        nested.exec();
    };
    const quivel::http::Response response =
        quivel::http::getInto(session, urlOf(server, "/Audios/a.mp3"), sink, observer, shortTimeouts());
    QCOMPARE(response.bytes, body.size());
    QVERIFY(sink.data() == body);
}

void TestNet::failedStatusReportsNoTransfer()
{
    quivel::http::Session session;
    HttpFixture server;
    server.route("/Audios/a.mp3", HttpFixture::status(404, "<html>not here</html>"));
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    Recorded recorded;
    // A failing status throws before begin, so the observer sees no callback and the error page
    // never reaches the sink.
    QVERIFY_THROWS_EXCEPTION(HttpFailure, quivel::http::getInto(session, urlOf(server, "/Audios/a.mp3"), sink,
                                                                recorded.observer(), shortTimeouts()));
    QVERIFY(recorded.events.isEmpty());
    QVERIFY(sink.data().isEmpty());
}

void TestNet::sinkWriteFailure()
{
    quivel::http::Session session;
    HttpFixture server;
    HttpFixture::Answer answer;
    answer.body = patternBody(1024 * 1024);
    server.route("/Audios/a.mp3", answer);
    // A 200 KiB device for a 1 MiB body fills up partway through, so the sink's write fails in the
    // middle of the transfer.
    FullDevice sink(200 * 1024);
    Recorded recorded;
    try {
        quivel::http::getInto(session, urlOf(server, "/Audios/a.mp3"), sink, recorded.observer(),
                              shortTimeouts());
        QFAIL("a full disk was reported as success");
    } catch (const HttpFailure &failure) {
        QCOMPARE(failure.kind(), Kind::Sink);
        QVERIFY2(failure.message().contains("No space left on device"), qPrintable(failure.message()));
        // A full sink is not transient, because retrying writes to the same device.
        QVERIFY(!failure.isTransient());
    }
    // end is still called after a sink failure.
    QCOMPARE(recorded.events.last(), QString("end"));
}

void TestNet::observerExceptionCancelsTransfer()
{
    quivel::http::Session session;
    HttpFixture server;
    HttpFixture::Answer answer;
    answer.body = patternBody(1024 * 1024);
    // 16 KiB pieces make progress fire long before the body ends, so the throw stops the transfer
    // early.
    answer.chunkSize = 16 * 1024;
    server.route("/Audios/a.mp3", answer);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    quivel::http::TransferObserver observer;
    observer.progress = [](qint64) { throw std::runtime_error("display gone"); };
    try {
        quivel::http::getInto(session, urlOf(server, "/Audios/a.mp3"), sink, observer, shortTimeouts());
        QFAIL("the observer's failure was swallowed");
    } catch (const std::runtime_error &error) {
        // The observer's own exception leaves getInto unchanged, not wrapped in HttpFailure.
        QCOMPARE(QByteArray(error.what()), QByteArray("display gone"));
    }
    QVERIFY(sink.data().size() < answer.body.size());
}

void TestNet::quitDuringRequestAbortsAndAppStillExits()
{
    quivel::http::Session session;
    HttpFixture server;
    HttpFixture::Answer silent;
    silent.neverAnswer = true;
    server.route("/silent", silent);

    std::optional<Kind> kind;
    bool returned = false;
    // The request runs inside the application's loop, so quitting that loop happens while getText
    // is waiting.
    QTimer::singleShot(0, qApp, [&] {
        try {
            quivel::http::getText(session, urlOf(server, "/silent"));
        } catch (const HttpFailure &failure) {
            kind = failure.kind();
        }
        returned = true;
    });
    // This is queued, so quit runs after the request reached the server, while getText waits for
    // an answer that never comes.
    connect(&server, &HttpFixture::requestReceived, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // Should the application's loop not end, this ends the test instead of hanging it.
    QTimer guard;
    guard.setSingleShot(true);
    bool guardFired = false;
    connect(&guard, &QTimer::timeout, qApp, [&] {
        guardFired = true;
        QCoreApplication::exit(7);
    });
    guard.start(10s);
    // exec only returns once the quit is processed. returned shows that getText came back with
    // Aborted rather than keeping the loop alive.
    QCoreApplication::exec();
    guard.stop();

    QVERIFY(!guardFired);
    QVERIFY(returned);
    QVERIFY(kind.has_value());
    QCOMPARE(*kind, Kind::Aborted);
    // Exactly one request reached the server; quitting did not make the client resend.
    QCOMPARE(server.requests().size(), 1);
}

void TestNet::requestDuringQuitFailsWithoutSending()
{
    quivel::http::Session session;
    HttpFixture server;
    server.route("/x", HttpFixture::json("[]"));
    std::optional<Kind> kind;
    QTimer::singleShot(0, qApp, [&] {
        // quit is called before the request, so getText must see that the application is quitting
        // and fail with Aborted without sending anything.
        QCoreApplication::quit();
        try {
            quivel::http::getText(session, urlOf(server, "/x"));
        } catch (const HttpFailure &failure) {
            kind = failure.kind();
        }
    });
    QTimer guard;
    bool guardFired = false;
    connect(&guard, &QTimer::timeout, qApp, [&] {
        guardFired = true;
        QCoreApplication::exit(7);
    });
    guard.start(10s);
    QCoreApplication::exec();
    guard.stop();

    QVERIFY(!guardFired);
    QVERIFY(kind.has_value());
    QCOMPARE(*kind, Kind::Aborted);
    // processEvents lets anything the client might have sent reach the fixture before the count,
    // so zero shows that nothing went out.
    QCoreApplication::processEvents();
    QCOMPARE(server.requests().size(), 0);
}

void TestNet::quitRequestCancelsWaitsAndRefusesNewRequests()
{
    quivel::http::Session session;
    quivel::QuitRequest &quit = quivel::QuitRequest::instance();
    // QuitRequest is a single instance for the whole process. Resetting it first and after each
    // phase keeps a pending quit from leaking into other phases or tests.
    quit.resetForTest();
    HttpFixture server;
    HttpFixture::Answer silent;
    silent.neverAnswer = true;
    server.route("/silent", silent);
    server.route("/x", HttpFixture::json("[]"));
    // The quit comes while the request waits for an answer that never comes.
    connect(
        &server, &HttpFixture::requestReceived, &quit, [&quit] { quit.request(); }, Qt::QueuedConnection);
    std::optional<Kind> waiting;
    try {
        quivel::http::getText(session, urlOf(server, "/silent"));
    } catch (const HttpFailure &failure) {
        waiting = failure.kind();
    }
    // The quit came while getText waited for an answer that never comes, and it ended the wait
    // with Aborted.
    QCOMPARE(waiting, std::optional<Kind>(Kind::Aborted));
    // Once asked for, a quit refuses new requests before they are sent, and ends waits at once.
    std::optional<Kind> later;
    try {
        quivel::http::getText(session, urlOf(server, "/x"));
    } catch (const HttpFailure &failure) {
        later = failure.kind();
    }
    QCOMPARE(later, std::optional<Kind>(Kind::Aborted));
    QCOMPARE(server.requests().size(), 1);
    // While a quit is pending, the wait returns false at once instead of lasting an hour.
    QVERIFY(!quivel::waitUnlessQuitting(std::chrono::hours(1)));
    quit.resetForTest();
    // A quit asked for during a wait ends it early.
    QTimer::singleShot(10, &quit, [&quit] { quit.request(); });
    // The quit comes 10 ms into an hour-long wait and ends it early with false.
    QVERIFY(!quivel::waitUnlessQuitting(std::chrono::hours(1)));
    quit.resetForTest();
    // With no quit pending, a 1 ms wait runs to its end and returns true.
    QVERIFY(quivel::waitUnlessQuitting(std::chrono::milliseconds(1)));
}

QTEST_GUILESS_MAIN(TestNet)
#include "test_net.moc"
