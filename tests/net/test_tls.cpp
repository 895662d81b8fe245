// HTTPS requests against quivel-server run with test-only certificates. The test authority is added to the
// trusted ones the way a private service's would be; verification itself is never loosened.
#include "ServerProcess.h"
#include "TestCertificates.h"
#include "TestFiles.h"
#include "TinyProxy.h"
#include "account/U_Usuario.h"
#include "net/SecureTransport.h"
#include "net/Session.h"
#include "net/WaitingGet.h"
#include "sync/SyncRun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

using quivel::http::HttpFailure;

namespace {

QByteArray audioBytes(qsizetype size)
{
    // The explicit length keeps the embedded zero bytes; built from the literal alone, the array
    // would stop at the first zero.
    QByteArray bytes("ID3\x04\x00\x00\x00\x00\x00\x00", 10);
    for (qsizetype i = bytes.size(); i < size; ++i)
        bytes.append(char((i * 7919) % 251));
    return bytes;
}

} // namespace

class TestTls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void signsInListsAndDownloads();
    void refusesCertificate_data();
    void refusesCertificate();
    void plainHttpToTheTlsPortFails();
    void throughProxyTunnel_data();
    void throughProxyTunnel();

private:
    // Every server in this test case reads the same accounts file and audio folder and differs
    // only in the certificate and key it serves. A false return means the server did not come up,
    // and callers then print server.output().
    bool startServer(ServerProcess &server, const TestCertificates::Pair &pair)
    {
        return server.start(m_accounts, m_audio, {"--tls-cert", pair.certificate, "--tls-key", pair.key});
    }

    // Holds the accounts file and audio folder for the whole test case, so each server started
    // later reads the same files.
    QTemporaryDir m_dir;
    QString m_accounts, m_audio;
    TestCertificates m_certificates;
};

void TestTls::initTestCase()
{
    // A skip in initTestCase skips every test here, which is right because each one needs TLS.
    if (!QSslSocket::supportsSsl())
        QSKIP("this Qt has no TLS backend");
    QString error;
    // The certificates are made before whyTlsUntestable is asked, and a failure to make them fails
    // rather than skips the case.
    QVERIFY2(m_certificates.make(&error), qPrintable(error));
    if (const QString why = TestCertificates::whyTlsUntestable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(m_dir.isValid());
    m_accounts = m_dir.filePath("accounts.json");
    m_audio = m_dir.filePath("audio");
    QVERIFY(QDir().mkpath(m_audio));
    QVERIFY(writeAll(m_accounts, QJsonDocument(QJsonArray{QJsonObject{{"email", "radio@example.com"},
                                                                      {"password", "p&ss #1"},
                                                                      {"nome", "Rádio"},
                                                                      {"sobrenome", "Central"},
                                                                      {"cidade", "Natal"},
                                                                      {"ativo", true}}})
                                     .toJson()));
    // The size 300 * 1024 + 5 = 307205 bytes is not a round number. The same call rebuilds the
    // expected contents when the saved file is checked.
    QVERIFY(writeAll(m_audio + "/manha.mp3", audioBytes(300 * 1024 + 5)));
    // Trust is added once, before any test opens a connection, so later sessions accept the pair
    // this authority issued.
    quivel::http::addTrustedAuthorities(m_certificates.authority());
}

void TestTls::signsInListsAndDownloads()
{
    // Covers the whole path over HTTPS: the sign-in fills the profile from the accounts file, the
    // list names the one audio, and a sync run saves it.
    ServerProcess server;
    QVERIFY2(startServer(server, m_certificates.server()), server.output().constData());
    QCOMPARE(server.baseUrl().scheme(), QStringLiteral("https"));

    QTemporaryDir folder;
    TUsuario perfil(folder.filePath("cfg.ini"));
    perfil.service().setServer(server.baseUrl());
    QVERIFY(perfil.Login(QStringLiteral("radio@example.com"), QStringLiteral("p&ss #1")));
    QCOMPARE(perfil.Nome(), QStringLiteral("Rádio"));
    QCOMPARE(perfil.getAudios(), QStringList{"manha.mp3"});

    perfil.setPasta(folder.path());
    quivel::SyncRun run(perfil);
    // With no retry delays the run does not wait between attempts.
    run.setRetryDelays({});
    // The spy is attached before Sincronizar so the runEnded sent during that call is caught; its
    // first argument carries the run's record.
    QSignalSpy ended(&run, &quivel::SyncRun::runEnded);
    // A thrown Failure becomes a test failure that shows its message instead of leaving the slot.
    try {
        run.Sincronizar();
    } catch (const quivel::Failure &failure) {
        QFAIL(qPrintable(failure.message()));
    }
    QCOMPARE(ended.size(), 1);
    const auto record = ended.first().first().value<quivel::RunRecord>();
    QCOMPARE(record.files.size(), 1);
    QVERIFY2(record.files.first().result == quivel::FileOutcome::Saved,
             qPrintable(record.files.first().reason));
    QFile saved(folder.filePath("manha.mp3"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll() == audioBytes(300 * 1024 + 5));
    // After the run, DORVENTILA.MP3 is also in the folder, although it is not among the listed
    // audios.
    QVERIFY(QFile::exists(folder.filePath("DORVENTILA.MP3")));
}

void TestTls::refusesCertificate_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("reason");
    // Each row gives the certificate pair the server gets and a text the refusal must contain,
    // compared case-insensitively.
    QTest::newRow("wrong host name") << "elsewhere"
                                     << "host name did not match";
    QTest::newRow("expired") << "expired"
                             << "expired";
    QTest::newRow("unknown authority") << "stranger"
                                       << "issuer certificate";
}

void TestTls::refusesCertificate()
{
    quivel::http::Session session;
    QFETCH(QString, which);
    QFETCH(QString, reason);
    // Any value other than the first two falls through to the unknown-authority pair.
    const TestCertificates::Pair pair = which == "elsewhere" ? m_certificates.wrongHost()
                                        : which == "expired" ? m_certificates.expired()
                                                             : m_certificates.unknownAuthority();
    ServerProcess server;
    QVERIFY2(startServer(server, pair), server.output().constData());

    QUrl url = server.baseUrl();
    url.setPath(QStringLiteral("/Get/AplicativoCliente.aspx"));
    // The query carries a password, so the test can check that the failure message does not repeat
    // it.
    url.setQuery(QStringLiteral("e=radio@example.com&s=segredo&d=1"));
    try {
        quivel::http::getText(session, url);
        QFAIL("a certificate that does not verify was accepted");
    } catch (const HttpFailure &failure) {
        const QString message = failure.message();
        // The message must name the server's address and port, say the certificate was refused,
        // carry the row's reason and leave out the password. A refusal must also not count as
        // transient.
        QVERIFY2(message.contains(QStringLiteral("127.0.0.1:%1").arg(server.port())), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("certificate was refused")), qPrintable(message));
        QVERIFY2(message.contains(reason, Qt::CaseInsensitive), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("segredo")), qPrintable(message));
        QVERIFY(!failure.isTransient());
    }
    // The request, which carries the password, never reached the server.
    QVERIFY(!server.output().contains("GET "));
}

void TestTls::plainHttpToTheTlsPortFails()
{
    quivel::http::Session session;
    ServerProcess server;
    QVERIFY2(startServer(server, m_certificates.server()), server.output().constData());
    QUrl url = server.baseUrl();
    // Only the scheme changes, so plain HTTP goes to the port that expects a TLS handshake.
    url.setScheme(QStringLiteral("http"));
    url.setPath(QStringLiteral("/Audios/manha.mp3"));
    quivel::http::Timeouts timeouts;
    // Connect and stall limits of 5 seconds bound the wait, so an exchange the client cannot read
    // fails within them.
    timeouts.connect = timeouts.stall = std::chrono::seconds(5);
    QVERIFY_THROWS_EXCEPTION(HttpFailure, quivel::http::getText(session, url, timeouts));
}

void TestTls::throughProxyTunnel_data()
{
    QTest::addColumn<QString>("user");    // the settings' proxy user name; its password is "s3nha.1"
    QTest::addColumn<bool>("proxyAsks");  // tinyproxy wants user "estudio", password "s3nha.1"
    QTest::addColumn<bool>("proxyUp");    // false: the proxy's port is closed
    QTest::addColumn<QString>("refusal"); // the failure's text, after the proxy's "host:port"; empty: works
    QTest::newRow("tunnel") << "" << false << true << "";
    QTest::newRow("tunnel with user and password") << "estudio" << true << true << "";
    QTest::newRow("asked, none given")
        << "" << true << true << " refused the connection: it asks for a user name and password (HTTP 407)";
    // tinyproxy 1.11 answers a tunnel's wrong credentials with 401, which no proxy should: only its
    // proxy is named (test_proxy has the 407 a proxy answers them with).
    QTest::newRow("wrong user") << "outro" << true << true << " did not open the way to the server";
    // This row points the profile at an unused local port, so no proxy answers there.
    QTest::newRow("proxy down") << "" << false << false << " on the way to the server";
}

// The request goes through the proxy's tunnel (CONNECT); the handshake inside it verifies the service's
// certificate as a straight connection does.
void TestTls::throughProxyTunnel()
{
    QFETCH(QString, user);
    QFETCH(bool, proxyAsks);
    QFETCH(bool, proxyUp);
    QFETCH(QString, refusal);
    // The proxy starts in every row, including the proxy-down row, and it asks for credentials
    // only when proxyAsks is true.
    TinyProxy proxy;
    QString error;
    QVERIFY2(
        proxy.start(&error, proxyAsks ? QStringLiteral("estudio") : QString(), QStringLiteral("s3nha.1")),
        qPrintable(error));
    const QString proxyName = proxyUp ? proxy.hostPort() : QStringLiteral("127.0.0.1:%1").arg(unusedPort());
    ServerProcess server;
    QVERIFY2(startServer(server, m_certificates.server()), server.output().constData());

    QTemporaryDir folder;
    TUsuario perfil(folder.filePath("cfg.ini"));
    perfil.service().setServer(server.baseUrl());
    perfil.setProxy(proxyName);
    perfil.setProxyUsuario(user);
    perfil.setProxySenha(QStringLiteral("s3nha.1"));
    // Either the sign-in works and the row expects no refusal, or it throws and the message must
    // read "proxy ", then the proxy's host:port, then the row's text.
    try {
        QVERIFY(perfil.Login(QStringLiteral("radio@example.com"), QStringLiteral("p&ss #1")));
        QVERIFY2(refusal.isEmpty(), "the sign-in went through a proxy that should have refused it");
    } catch (const HttpFailure &failure) {
        QVERIFY2(!refusal.isEmpty(), qPrintable(failure.message()));
        QVERIFY2(failure.message().contains(QStringLiteral("proxy ") + proxyName + refusal),
                 qPrintable(failure.message()));
        // A refused sign-in must not reach the server at all, so the server must log no GET. The
        // early return skips the checks that need a working tunnel.
        QVERIFY(!server.output().contains("GET "));
        return;
    }
    QCOMPARE(perfil.Nome(), QStringLiteral("Rádio"));
    // The proxy made the tunnel to the service, which saw the sign-in come from the proxy's address.
    QVERIFY2(proxy.waitForLog("CONNECT 127.0.0.1:" + QByteArray::number(server.port())),
             proxy.log().constData());
    // The server logs the client address before the request line, so finding the proxy's outgoing
    // address there shows that the request came through the tunnel.
    QVERIFY2(server.output().contains(" " + TinyProxy::outgoingAddress().toLatin1() + " \"GET /Get/"),
             server.output().constData());
}

QTEST_GUILESS_MAIN(TestTls)
#include "test_tls.moc"
