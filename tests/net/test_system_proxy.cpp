// The system's proxy on Windows: the current user's Internet Settings, which Qt's lookup asks WinHTTP for
// (WinHttpGetIEProxyConfigForCurrentUser). Each case writes them in the registry, sends a request with a
// proxy choice through the real tinyproxy (the run's, see TinyProxy.h) to a server that resets every
// connection but those of the route the case expects, and puts the settings back as they were, also when
// it fails. They are the user's settings: CTest runs this test alone, so that no other test asks for the
// system's proxy meanwhile.
//
// WinHTTP reads the binary DefaultConnectionSettings under Connections. Wine 8 reads nothing else: with
// ProxyEnable, ProxyServer and ProxyOverride alone it reports no proxy (tried). Windows' own settings
// dialog writes both, and so do these cases.
//
// Qt never sends a loopback address such as 127.0.0.1 through the settings' proxy, so the server is asked
// for by the name localhost, which the proxy resolves.
#include "HttpFixture.h"
#include "TinyProxy.h"
#include "net/ProxyRoute.h"
#include "net/Session.h"
#include "net/WaitingGet.h"

#include <QTest>
#include <QtEndian>
#include <windows.h>

using quivel::http::HttpFailure;

namespace {

const wchar_t settingsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const wchar_t connectionsKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

QString windowsError(LSTATUS status)
{
    return QStringLiteral("error %1").arg(status);
}

// One registry value as it is: absent, or its type and bytes.
struct RegistryValue {
    bool present = false;
    DWORD type = REG_NONE;
    QByteArray data;

    bool operator==(const RegistryValue &) const = default;

    static RegistryValue read(const wchar_t *key, const wchar_t *name)
    {
        RegistryValue value;
        HKEY handle;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
            return value;
        DWORD size = 0;
        if (RegQueryValueExW(handle, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
            value.data.resize(size);
            value.present =
                RegQueryValueExW(handle, name, nullptr, &value.type,
                                 reinterpret_cast<BYTE *>(value.data.data()), &size) == ERROR_SUCCESS;
            value.data.resize(size);
        }
        RegCloseKey(handle);
        return value;
    }

    static RegistryValue text(const QString &text)
    {
        const std::wstring wide = text.toStdWString();
        return {true, REG_SZ,
                QByteArray(reinterpret_cast<const char *>(wide.c_str()),
                           qsizetype((wide.size() + 1) * sizeof(wchar_t)))};
    }

    static RegistryValue number(quint32 number)
    {
        return {true, REG_DWORD, QByteArray(reinterpret_cast<const char *>(&number), sizeof number)};
    }

    // Sets it, or deletes it when absent; false with error set when the registry refused.
    bool write(const wchar_t *key, const wchar_t *name, QString *error) const
    {
        HKEY handle;
        LSTATUS status =
            RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
        if (status == ERROR_SUCCESS) {
            if (present)
                status = RegSetValueExW(handle, name, 0, type,
                                        reinterpret_cast<const BYTE *>(data.constData()), DWORD(data.size()));
            else if (status = RegDeleteValueW(handle, name); status == ERROR_FILE_NOT_FOUND)
                status = ERROR_SUCCESS;
            RegCloseKey(handle);
        }
        if (status != ERROR_SUCCESS)
            *error =
                QStringLiteral("cannot write %1\\%2: %3")
                    .arg(QString::fromWCharArray(key), QString::fromWCharArray(name), windowsError(status));
        return status == ERROR_SUCCESS;
    }
};

bool connectionsKeyExists()
{
    HKEY handle;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, connectionsKey, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

// The current user's proxy settings, as the registry holds them.
struct InternetSettings {
    bool connectionsKeyExists = false;
    RegistryValue proxyEnable, proxyServer, proxyOverride, connection;

    bool operator==(const InternetSettings &) const = default;

    static InternetSettings read()
    {
        return {::connectionsKeyExists(), RegistryValue::read(settingsKey, L"ProxyEnable"),
                RegistryValue::read(settingsKey, L"ProxyServer"),
                RegistryValue::read(settingsKey, L"ProxyOverride"),
                RegistryValue::read(connectionsKey, L"DefaultConnectionSettings")};
    }

    bool write(QString *error) const
    {
        if (!proxyEnable.write(settingsKey, L"ProxyEnable", error) ||
            !proxyServer.write(settingsKey, L"ProxyServer", error) ||
            !proxyOverride.write(settingsKey, L"ProxyOverride", error) ||
            !connection.write(connectionsKey, L"DefaultConnectionSettings", error))
            return false;
        if (!connectionsKeyExists && ::connectionsKeyExists()) {
            if (const LSTATUS status = RegDeleteKeyW(HKEY_CURRENT_USER, connectionsKey);
                status != ERROR_SUCCESS) {
                *error = QStringLiteral("cannot delete the key Connections: %1").arg(windowsError(status));
                return false;
            }
        }
        return true;
    }
};

// DefaultConnectionSettings as WinHTTP reads it: a version, a counter raised on each change, the flags
// (1 straight, 2 through the proxy; a configuration script's 4 and automatic detection's 8 stay off), the
// proxy list, the bypass list and the script's address, each as its length and its bytes, then zeros for
// what Windows keeps after them.
QByteArray connectionSettings(quint32 counter, bool enabled, const QByteArray &server,
                              const QByteArray &bypass)
{
    QByteArray blob;
    const auto add = [&blob](quint32 number) {
        const quint32 bytes = qToLittleEndian(number);
        blob.append(reinterpret_cast<const char *>(&bytes), 4);
    };
    add(0x46);
    add(counter);
    add(enabled ? 1 | 2 : 1);
    add(quint32(server.size()));
    blob += server;
    add(quint32(bypass.size()));
    blob += bypass;
    add(0);
    blob.append(32, '\0');
    return blob;
}

// Writes the current user's proxy settings, as Windows' own settings do; puts back what was there when it
// goes, whatever the case did meanwhile.
class UserProxySettings {
public:
    UserProxySettings() : m_was(InternetSettings::read()) {}
    UserProxySettings(const UserProxySettings &) = delete;
    UserProxySettings &operator=(const UserProxySettings &) = delete;
    ~UserProxySettings()
    {
        QString error;
        if (!m_was.write(&error))
            qCritical("the proxy settings were not put back: %s", qPrintable(error));
    }

    // enabled: "Use a proxy server"; server: "host:port", or "scheme=host:port;..." per scheme; bypass:
    // the names that go straight, apart by ';' ("<local>": every name without a dot).
    bool set(bool enabled, const QString &server, const QString &bypass, QString *error)
    {
        InternetSettings settings = m_was;
        settings.connectionsKeyExists = true;
        settings.proxyEnable = RegistryValue::number(enabled ? 1 : 0);
        settings.proxyServer = RegistryValue::text(server);
        settings.proxyOverride = RegistryValue::text(bypass);
        const quint32 counter = m_was.connection.data.size() >= 8
                                    ? qFromLittleEndian<quint32>(m_was.connection.data.constData() + 4)
                                    : 0;
        settings.connection = {
            true, REG_BINARY, connectionSettings(counter + 1, enabled, server.toLatin1(), bypass.toLatin1())};
        return settings.write(error);
    }

private:
    InternetSettings m_was;
};

enum class Expect { ThroughProxy, Direct, AsksCredentials, ProxyDown, Tunnel };

} // namespace

Q_DECLARE_METATYPE(Expect)

class TestSystemProxy : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void requestTakesTheSettingsRoute_data();
    void requestTakesTheSettingsRoute();
    void cleanupTestCase();

private:
    InternetSettings m_before;
};

void TestSystemProxy::initTestCase()
{
    m_before = InternetSettings::read();
}

void TestSystemProxy::requestTakesTheSettingsRoute_data()
{
    // PROXY stands for tinyproxy, DEAD for a closed port.
    QTest::addColumn<QString>("choice");  // the proxy choice, as cfg.ini's Proxy says it
    QTest::addColumn<bool>("enabled");    // the settings' "Use a proxy server"
    QTest::addColumn<QString>("server");  // the settings' proxy
    QTest::addColumn<QString>("bypass");  // the settings' names that go straight
    QTest::addColumn<QString>("address"); // the server's address, without its port
    QTest::addColumn<QString>("user");    // the choice's user name; its password is "s3nha.1"
    QTest::addColumn<bool>("proxyAsks");  // tinyproxy wants user "estudio", password "s3nha.1"
    QTest::addColumn<Expect>("expect");

    const QString http = QStringLiteral("http://localhost");
    QTest::newRow("the settings' proxy") << "" << true << "PROXY"
                                         << "" << http << "" << false << Expect::ThroughProxy;
    QTest::newRow("sistema: cfg.ini's user and password go to it")
        << "sistema" << true << "PROXY"
        << "" << http << "estudio" << true << Expect::ThroughProxy;
    QTest::newRow("it asks, none given") << "" << true << "PROXY"
                                         << "" << http << "" << true << Expect::AsksCredentials;
    QTest::newRow("it is down") << "" << true << "DEAD"
                                << "" << http << "" << false << Expect::ProxyDown;
    QTest::newRow("per scheme: http's own") << "" << true << "https=DEAD;http=PROXY"
                                            << "" << http << "" << false << Expect::ThroughProxy;
    QTest::newRow("per scheme: https's own, a tunnel") << "" << true << "http=DEAD;https=PROXY"
                                                       << ""
                                                       << "https://localhost"
                                                       << "" << false << Expect::Tunnel;
    QTest::newRow("switched off") << "" << false << "PROXY"
                                  << "" << http << "" << false << Expect::Direct;
    QTest::newRow("bypassed by name") << "" << true << "PROXY"
                                      << "localhost" << http << "" << false << Expect::Direct;
    QTest::newRow("bypassed: <local>") << "" << true << "PROXY"
                                       << "<local>" << http << "" << false << Expect::Direct;
    QTest::newRow("a loopback address goes straight") << "" << true << "PROXY"
                                                      << ""
                                                      << "http://127.0.0.1"
                                                      << "" << false << Expect::Direct;
    QTest::newRow("nenhum passes them by") << "nenhum" << true << "PROXY"
                                           << "" << http << "" << false << Expect::Direct;
    QTest::newRow("host:port passes them by") << "PROXY" << true << "DEAD"
                                              << "" << http << "" << false << Expect::ThroughProxy;
}

void TestSystemProxy::requestTakesTheSettingsRoute()
{
    QFETCH(QString, choice);
    QFETCH(bool, enabled);
    QFETCH(QString, server);
    QFETCH(QString, bypass);
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(bool, proxyAsks);
    QFETCH(Expect, expect);
    TinyProxy proxy;
    if (choice.contains(QLatin1String("PROXY")) || server.contains(QLatin1String("PROXY"))) {
        QString error;
        QVERIFY2(
            proxy.start(&error, proxyAsks ? QStringLiteral("estudio") : QString(), QStringLiteral("s3nha.1")),
            qPrintable(error));
    }
    const QString dead = QStringLiteral("127.0.0.1:%1").arg(unusedPort());
    for (QString *text : {&choice, &server})
        text->replace(QLatin1String("PROXY"), proxy.hostPort()).replace(QLatin1String("DEAD"), dead);

    UserProxySettings settings;
    QString error;
    QVERIFY2(settings.set(enabled, server, bypass, &error), qPrintable(error));

    HttpFixture service;
    service.route("/lista", HttpFixture::status(200, "manha.mp3", "text/plain"));
    // Only the expected route reaches the service.
    service.acceptOnlyFrom(expect == Expect::ThroughProxy ? TinyProxy::outgoingAddress()
                                                          : QStringLiteral("127.0.0.1"));
    QUrl url(address);
    // The tunnel's far end is a closed port: the proxy's answer for it is enough.
    url.setPort(expect == Expect::Tunnel ? unusedPort() : service.port());
    url.setPath(QStringLiteral("/lista"));
    const QString serverName = url.host() + QLatin1Char(':') + QString::number(url.port());

    quivel::http::Session session;
    session.setProxy(quivel::http::ProxyChoice::fromText(choice, user, QStringLiteral("s3nha.1")));
    quivel::http::Timeouts timeouts;
    timeouts.connect = timeouts.stall = std::chrono::seconds(20);
    QString text, failure;
    int status = -1;
    try {
        text = quivel::http::getText(session, url, timeouts);
    } catch (const HttpFailure &refused) {
        failure = refused.message();
        status = refused.status();
    }

    switch (expect) {
    case Expect::ThroughProxy:
    case Expect::Direct: {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(text, QStringLiteral("manha.mp3"));
        QCOMPARE(service.requests().size(), 1);
        const HttpFixture::Request &request = service.requests().first();
        const bool through = expect == Expect::ThroughProxy;
        QCOMPARE(request.peer, through ? TinyProxy::outgoingAddress() : QStringLiteral("127.0.0.1"));
        QCOMPARE(request.header("Via").contains("tinyproxy"), through);
        const QByteArray forwarded = "GET " + url.toEncoded();
        if (through)
            QVERIFY2(proxy.waitForLog(forwarded), proxy.log().constData());
        else
            QVERIFY2(!proxy.log().contains(forwarded), proxy.log().constData());
        QVERIFY(request.header("Proxy-Authorization").isEmpty());
        break;
    }
    case Expect::AsksCredentials:
        QCOMPARE(status, 407);
        QVERIFY2(
            failure.contains(QStringLiteral("The proxy %1 refused the connection: it asks for a user name "
                                            "and password (HTTP 407)")
                                 .arg(proxy.hostPort())),
            qPrintable(failure));
        QVERIFY(service.requests().isEmpty());
        break;
    case Expect::ProxyDown:
        QVERIFY2(
            failure.contains(QStringLiteral("Could not reach the proxy %1 on the way to the server %2: it "
                                            "refused the connection")
                                 .arg(dead, serverName)),
            qPrintable(failure));
        QVERIFY(service.requests().isEmpty());
        break;
    case Expect::Tunnel:
        QVERIFY2(failure.contains(QStringLiteral("The proxy %1 did not open the way to the server %2")
                                      .arg(proxy.hostPort(), serverName)),
                 qPrintable(failure));
        QVERIFY2(proxy.waitForLog("CONNECT " + serverName.toLatin1()), proxy.log().constData());
        break;
    }
}

// Every case put the settings back: the user's, and the next test's.
void TestSystemProxy::cleanupTestCase()
{
    QVERIFY2(InternetSettings::read() == m_before,
             "the current user's proxy settings differ from before the test");
}

QTEST_GUILESS_MAIN(TestSystemProxy)
#include "test_system_proxy.moc"
