// Requests through a real proxy: Debian's tinyproxy, started by each case (under Wine, by CTest for the
// run; see TinyProxy.h). Its connections to servers leave
// from 127.0.0.2, where no client of these tests connects from, so the address a request reached the
// fixture from says whether it went through the proxy; tinyproxy's log and its Via header say it again.
#include "HttpFixture.h"
#include "TinyProxy.h"
#include "account/U_Usuario.h"
#include "net/ProxyRoute.h"
#include "net/Session.h"
#include "net/WaitingGet.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <list>

using quivel::http::HttpFailure;

namespace {

// Sets an environment variable for one case, and puts back what was there.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char *name, const QByteArray &value)
        : m_name(name), m_was(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    EnvironmentVariable(const EnvironmentVariable &) = delete;
    EnvironmentVariable &operator=(const EnvironmentVariable &) = delete;
    ~EnvironmentVariable()
    {
        if (m_wasSet)
            qputenv(m_name, m_was);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_was;
    bool m_wasSet;
};

enum class Expect { ThroughProxy, Direct, AsksCredentials, ProxyDown };

} // namespace

Q_DECLARE_METATYPE(Expect)

class TestProxy : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void requestTakesTheChosenRoute_data();
    void requestTakesTheChosenRoute();
    void keptConnectionIsNotTakenByAnotherRoute();
    void refusedCredentialsAreNamed_data();
    void settingThatIsNoneFailsTheRequest();
    void plainRequestNamesTheWholeAddress();
    void refusedCredentialsAreNamed();
    void addressProblemSaysWhy_data();
    void addressProblemSaysWhy();

private:
    QTemporaryDir m_dir;
};

void TestProxy::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestProxy::requestTakesTheChosenRoute_data()
{
    QTest::addColumn<QString>(
        "setting");                    // cfg.ini's Proxy; PROXY stands for tinyproxy, DEAD for a closed port
    QTest::addColumn<QString>("user"); // cfg.ini's ProxyUsuario
    QTest::addColumn<QString>("password"); // cfg.ini's ProxySenha
    QTest::addColumn<bool>("proxyAsks");   // tinyproxy wants user "estudio", password "s3nha.1"
    // The proxy variables set, "name=value" apart by spaces; the others are unset.
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<Expect>("expect");

    QTest::newRow("host:port") << "PROXY"
                               << ""
                               << "" << false << QByteArray() << Expect::ThroughProxy;
    QTest::newRow("with user and password") << "PROXY"
                                            << "estudio"
                                            << "s3nha.1" << true << QByteArray() << Expect::ThroughProxy;
    QTest::newRow("asked, none given") << "PROXY"
                                       << ""
                                       << "" << true << QByteArray() << Expect::AsksCredentials;
    QTest::newRow("proxy down") << "DEAD"
                                << ""
                                << "" << false << QByteArray() << Expect::ProxyDown;
    QTest::newRow("nenhum passes by http_proxy")
        << "nenhum"
        << ""
        << "" << false << QByteArray("http_proxy=http://PROXY") << Expect::Direct;
#ifndef Q_OS_WIN
    // On Windows the system's proxy is in the system's settings (test_system_proxy), not in these variables.
    QTest::newRow("system: http_proxy")
        << ""
        << ""
        << "" << false << QByteArray("http_proxy=http://PROXY") << Expect::ThroughProxy;
    QTest::newRow("sistema: HTTP_PROXY")
        << "sistema"
        << ""
        << "" << false << QByteArray("HTTP_PROXY=http://PROXY") << Expect::ThroughProxy;
    QTest::newRow("sistema: no_proxy names the server")
        << "sistema"
        << ""
        << "" << false << QByteArray("http_proxy=http://PROXY no_proxy=127.0.0.1") << Expect::Direct;
    QTest::newRow("system: https_proxy is not for http")
        << ""
        << ""
        << "" << false << QByteArray("https_proxy=http://PROXY") << Expect::Direct;
    QTest::newRow("system: credentials from the settings")
        << ""
        << "estudio"
        << "s3nha.1" << true << QByteArray("http_proxy=http://PROXY") << Expect::ThroughProxy;
#endif
}

void TestProxy::requestTakesTheChosenRoute()
{
    QFETCH(QString, setting);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, proxyAsks);
    QFETCH(QByteArray, environment);
    QFETCH(Expect, expect);
    // A proxy that is down needs no tinyproxy: that row runs wherever the tests do.
    TinyProxy proxy;
    if (setting.contains(QLatin1String("PROXY")) || environment.contains("PROXY")) {
        QString error;
        QVERIFY2(
            proxy.start(&error, proxyAsks ? QStringLiteral("estudio") : QString(), QStringLiteral("s3nha.1")),
            qPrintable(error));
    }
    const QString dead = QStringLiteral("127.0.0.1:%1").arg(unusedPort());
    setting.replace(QLatin1String("PROXY"), proxy.hostPort()).replace(QLatin1String("DEAD"), dead);
    std::list<EnvironmentVariable> variables;
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        QByteArray value;
        for (const QByteArray &assignment : environment.split(' ')) {
            if (assignment.startsWith(QByteArray(name) + '='))
                value = assignment.mid(qsizetype(qstrlen(name)) + 1)
                            .replace("PROXY", proxy.hostPort().toLatin1());
        }
        variables.emplace_back(name, value);
    }

    HttpFixture server;
    server.route("/lista", HttpFixture::status(200, "manha.mp3", "text/plain"));

    // The choice goes through cfg.ini: saved by one profile, read by another.
    const QString ini = m_dir.filePath(QStringLiteral("%1.ini").arg(QTest::currentDataTag()));
    {
        TUsuario saving(ini);
        saving.setEmail(QStringLiteral("radio@example.com"));
        saving.setProxy(setting);
        saving.setProxyUsuario(user);
        saving.setProxySenha(password);
        saving.SalvarArquivoIni();
    }
    TUsuario profile(ini);
    QVERIFY(profile.carregarPerfil());
    // Choosing the system's proxy on a file without the key adds nothing: its absence says the same.
    QCOMPARE(profile.Proxy(), setting == QLatin1String("sistema") ? QString() : setting);
    QCOMPARE(profile.ProxySenha(), password);

    QUrl url = server.baseUrl();
    url.setPath(QStringLiteral("/lista"));
    quivel::http::Timeouts timeouts;
    timeouts.connect = timeouts.stall = std::chrono::seconds(20);
    QString text, failure;
    int status = -1;
    try {
        text = quivel::http::getText(profile.service().session(), url, timeouts);
    } catch (const HttpFailure &refused) {
        failure = refused.message();
        status = refused.status();
    }

    const QString proxyName = setting == dead ? dead : proxy.hostPort();
    switch (expect) {
    case Expect::ThroughProxy:
    case Expect::Direct: {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(text, QStringLiteral("manha.mp3"));
        QCOMPARE(server.requests().size(), 1);
        const HttpFixture::Request &request = server.requests().first();
        const bool through = expect == Expect::ThroughProxy;
        QCOMPARE(request.peer, through ? TinyProxy::outgoingAddress() : QStringLiteral("127.0.0.1"));
        QCOMPARE(request.header("Via").contains("tinyproxy"), through);
        // tinyproxy logs the request it forwards; a request straight leaves no line there.
        const QByteArray forwarded = "GET http://127.0.0.1:" + QByteArray::number(server.port()) + "/lista";
        if (through)
            QVERIFY2(proxy.waitForLog(forwarded), proxy.log().constData());
        else
            QVERIFY2(!proxy.log().contains(forwarded), proxy.log().constData());
        // The proxy's password is the proxy's: it never goes on to the server.
        QVERIFY(request.header("Proxy-Authorization").isEmpty());
        break;
    }
    case Expect::AsksCredentials:
        QCOMPARE(status, 407);
        QVERIFY2(
            failure.contains(QStringLiteral("The proxy %1 refused the connection: it asks for a user name "
                                            "and password (HTTP 407)")
                                 .arg(proxyName)),
            qPrintable(failure));
        QVERIFY(server.requests().isEmpty());
        break;
    case Expect::ProxyDown:
        QVERIFY2(failure.contains(QStringLiteral("Could not reach the proxy %1 on the way to the server "
                                                 "127.0.0.1:%2: it refused the connection")
                                      .arg(proxyName)
                                      .arg(server.port())),
                 qPrintable(failure));
        QVERIFY(server.requests().isEmpty());
        break;
    }
}

// A connection the session keeps is kept for its route: after a request through the proxy, a request to the
// same server straight on the same session opens a connection of its own, and the other way round.
void TestProxy::keptConnectionIsNotTakenByAnotherRoute()
{
    TinyProxy proxy;
    QString error;
    QVERIFY2(proxy.start(&error), qPrintable(error));
    const EnvironmentVariable httpVariable("http_proxy", QByteArray());
    const EnvironmentVariable upperHttpVariable("HTTP_PROXY", QByteArray());

    HttpFixture server;
    HttpFixture::Answer kept = HttpFixture::status(200, "ok", "text/plain");
    kept.keepOpen = true;
    server.route("/a", kept);
    QUrl url = server.baseUrl();
    url.setPath(QStringLiteral("/a"));

    quivel::http::Session session;
    const QStringList settings{QStringLiteral("nenhum"), proxy.hostPort(), QStringLiteral("nenhum"),
                               QStringLiteral("nenhum")};
    for (const QString &setting : settings) {
        session.setProxy(quivel::http::ProxyChoice::fromText(setting));
        QCOMPARE(quivel::http::getText(session, url), QStringLiteral("ok"));
    }
    const QList<HttpFixture::Request> &requests = server.requests();
    QCOMPARE(requests.size(), 4);
    QCOMPARE(requests.at(0).peer, QStringLiteral("127.0.0.1"));
    QCOMPARE(requests.at(1).peer, TinyProxy::outgoingAddress());
    QCOMPARE(requests.at(2).peer, QStringLiteral("127.0.0.1"));
    QCOMPARE(requests.at(3).peer, QStringLiteral("127.0.0.1"));
    // Straight, the first connection was kept but not taken through the proxy, nor the proxy's straight
    // after; the last request went on the connection the third left open.
    QVERIFY(requests.at(1).connection != requests.at(0).connection);
    QVERIFY(requests.at(2).connection != requests.at(0).connection);
    QVERIFY(requests.at(2).connection != requests.at(1).connection);
    QCOMPARE(requests.at(3).connection, requests.at(2).connection);
}

void TestProxy::refusedCredentialsAreNamed_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QByteArray>("firstLine"); // how the request reaches the proxy
    QTest::newRow("http: the request itself")
        << "http" << QByteArray("GET http://127.0.0.1:9/lista HTTP/1.1");
    QTest::newRow("https: the tunnel") << "https" << QByteArray("CONNECT 127.0.0.1:9 HTTP/1.1");
}

// A proxy that refuses the user name and password answers 407 again, as the standard has it (tinyproxy 1.11
// answers 401 instead, as if it were the server, so the fixture plays this proxy): the failure names the
// proxy and the user, never the password.
void TestProxy::refusedCredentialsAreNamed()
{
    QFETCH(QString, scheme);
    QFETCH(QByteArray, firstLine);
    HttpFixture strictProxy;
    HttpFixture::Answer refusal = HttpFixture::status(407, "no", "text/plain");
    refusal.reason = "Proxy Authentication Required";
    refusal.extraHeaders = {{"Proxy-Authenticate", "Basic realm=\"estudio\""}};
    strictProxy.setHandler([refusal](const HttpFixture::Request &) { return refusal; });

    quivel::http::Session session;
    const QString proxyName = QStringLiteral("127.0.0.1:%1").arg(strictProxy.port());
    session.setProxy(
        quivel::http::ProxyChoice::fromText(proxyName, QStringLiteral("estudio"), QStringLiteral("outra")));
    try {
        quivel::http::getText(session, QUrl(scheme + QStringLiteral("://127.0.0.1:9/lista")));
        QFAIL("a proxy that refused the credentials let the request through");
    } catch (const HttpFailure &failure) {
        QCOMPARE(failure.status(), 407);
        QVERIFY(!failure.isTransient());
        QVERIFY2(failure.message().contains(
                     QStringLiteral("The proxy %1 refused the connection: it did not accept "
                                    "the user name estudio and its password (HTTP 407)")
                         .arg(proxyName)),
                 qPrintable(failure.message()));
        QVERIFY2(!failure.message().contains(QStringLiteral("outra")), qPrintable(failure.message()));
    }
    // The credentials went to the proxy, and the last request that reached it carried them.
    QVERIFY(!strictProxy.requests().isEmpty());
    const HttpFixture::Request &last = strictProxy.requests().last();
    QCOMPARE(last.requestLine, firstLine);
    QCOMPARE(last.header("Proxy-Authorization"), "Basic " + QByteArray("estudio:outra").toBase64());
}

// A Proxy key edited by hand into something else: the request goes nowhere, and says why.
void TestProxy::settingThatIsNoneFailsTheRequest()
{
    HttpFixture server;
    server.route("/lista", HttpFixture::status(200, "manha.mp3", "text/plain"));
    const QString ini = m_dir.filePath(QStringLiteral("by-hand.ini"));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("[Geral]\r\nEmail=a@b\r\nProxy=proxy.local\r\n") > 0);
    file.close();
    TUsuario profile(ini);
    QVERIFY(profile.carregarPerfil());
    QUrl url = server.baseUrl();
    url.setPath(QStringLiteral("/lista"));
    try {
        quivel::http::getText(profile.service().session(), url);
        QFAIL("a request went out with a proxy setting that says nothing");
    } catch (const HttpFailure &failure) {
        QVERIFY2(failure.message().contains(QStringLiteral("The proxy setting \"proxy.local\" is not valid")),
                 qPrintable(failure.message()));
        QVERIFY(!failure.isTransient());
    }
    QVERIFY(server.requests().isEmpty());
}

// The bytes a proxy is sent, which tinyproxy's log does not show whole: the fixture plays the proxy, for a
// server whose port nothing listens on.
void TestProxy::plainRequestNamesTheWholeAddress()
{
    HttpFixture proxy;
    proxy.setHandler(
        [](const HttpFixture::Request &) { return HttpFixture::status(200, "ok", "text/plain"); });
    quivel::http::Session session;
    session.setProxy(quivel::http::ProxyChoice::fromText(QStringLiteral("127.0.0.1:%1").arg(proxy.port()),
                                                         QStringLiteral("estudio"),
                                                         QStringLiteral("s3nha.1")));
    const quint16 closed = unusedPort();
    QCOMPARE(
        quivel::http::getText(session, QUrl(QStringLiteral("http://127.0.0.1:%1/lista?d=1").arg(closed))),
        QStringLiteral("ok"));
    QCOMPARE(proxy.requests().size(), 1);
    const HttpFixture::Request &request = proxy.requests().first();
    QCOMPARE(request.requestLine,
             "GET http://127.0.0.1:" + QByteArray::number(closed) + "/lista?d=1 HTTP/1.1");
    QCOMPARE(request.header("Host"), "127.0.0.1:" + QByteArray::number(closed));
    QCOMPARE(request.header("Proxy-Authorization"), "Basic " + QByteArray("estudio:s3nha.1").toBase64());
}

QTEST_GUILESS_MAIN(TestProxy)
#include "test_proxy.moc"

void TestProxy::addressProblemSaysWhy_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("why"); // a part of the problem's words; empty: an address
    QTest::newRow("host:port") << "10.0.0.1:3128"
                               << "";
    QTest::newRow("a name, blanks around") << " proxy.local:8080 "
                                           << "";
    QTest::newRow("IPv6 in brackets") << "[::1]:3128"
                                      << "";
    QTest::newRow("the largest port") << "proxy.local:65535"
                                      << "";
    QTest::newRow("empty") << ""
                           << "Type the proxy's address and port as host:port";
    QTest::newRow("no port") << "proxy.local"
                             << "\"proxy.local\" has no port";
    QTest::newRow("a colon, no port") << "proxy.local:"
                                      << "\"proxy.local:\" has no port";
    QTest::newRow("IPv6 without a port") << "[::1]"
                                         << "\"[::1]\" has no port";
    QTest::newRow("port 0") << "proxy.local:0"
                            << "must be a number from 1 to 65535";
    QTest::newRow("port 65536") << "proxy.local:65536"
                                << "must be a number from 1 to 65535";
    QTest::newRow("a port that is a word") << "proxy.local:http"
                                           << "must be a number from 1 to 65535";
    QTest::newRow("a blank in the name") << "proxy local:3128"
                                         << "\"proxy local:3128\" holds a blank";
    QTest::newRow("a blank before the port") << "proxy.local: 3128"
                                             << "holds a blank";
    QTest::newRow("a whole address") << "http://proxy.local:3128"
                                     << "is not a proxy's address";
    QTest::newRow("a user in it") << "estudio@proxy.local:3128"
                                  << "is not a proxy's address";
}

// What the settings' connection dialog tells whoever typed an address the profile would not take.
void TestProxy::addressProblemSaysWhy()
{
    QFETCH(QString, text);
    QFETCH(QString, why);
    const QString problem = quivel::http::proxyAddressProblem(text);
    QCOMPARE(problem.isEmpty(), why.isEmpty());
    QVERIFY2(problem.contains(why), qPrintable(problem));
    // The same verdict as the profile's reading of cfg.ini's Proxy.
    QCOMPARE(quivel::http::ProxyChoice::fromText(text).mode == quivel::http::ProxyChoice::Mode::Explicit,
             why.isEmpty());
}
