/*
 * Turns the station's proxy setting into a Route for each request. fromText parses the typed text
 * into a mode, and routeFor resolves that mode (asking the system when it is System) into a
 * QNetworkProxy with credentials. Route's methods then give the strings a request and the kept
 * connection need from it. proxyAddressProblem reuses fromText's verdict and only explains a
 * rejection.
 */
#include "net/ProxyRoute.h"

#include "net/WaitingGet.h"

#include <QCoreApplication>
#include <QList>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <algorithm>

namespace quivel::http {

ProxyChoice ProxyChoice::fromText(const QString &text, const QString &user, const QString &password)
{
    ProxyChoice choice;
    choice.text = text.trimmed();
    choice.user = user;
    choice.password = password;
    const QString word = choice.text.toLower();
    // The text is compared trimmed and in lower case, so "Sistema " also selects System. An empty
    // text does too, which makes System the default.
    if (word.isEmpty() || word == QLatin1String("sistema")) {
        choice.mode = Mode::System;
        return choice;
    }
    if (word == QLatin1String("nenhum")) {
        choice.mode = Mode::None;
        return choice;
    }
    // Read as the authority of an address, so that "[::1]:3128" and a name with a port both parse.
    const QUrl authority(QStringLiteral("http://") + choice.text);
    const int port = authority.port(-1);
    choice.mode = Mode::Invalid;
    // Every condition must hold. The port must be written out and lie in 1..65535, and anything
    // beyond host:port, such as "user@", a path or a query, makes the text Invalid. For
    // "[::1]:3128", host() gives "::1" without brackets and port 3128.
    if (authority.isValid() && !authority.host().isEmpty() && port > 0 && port <= 65535 &&
        authority.userInfo().isEmpty() && authority.path().isEmpty() && !authority.hasQuery() &&
        !authority.hasFragment()) {
        choice.mode = Mode::Explicit;
        choice.host = authority.host();
        choice.port = quint16(port);
    }
    return choice;
}

QString proxyAddressProblem(const QString &text)
{
    // Only Explicit counts as an address, so "sistema" and "nenhum" also reach the checks below
    // and get a message.
    if (ProxyChoice::fromText(text).mode == ProxyChoice::Mode::Explicit)
        return {};
    // fromText decides; what follows only finds the words for why it said no.
    const QString given = text.trimmed();
    if (given.isEmpty())
        return QCoreApplication::translate("Http", "Type the proxy's address and port as host:port, for "
                                                   "example 10.0.0.1:3128.");
    if (std::any_of(given.cbegin(), given.cend(), [](QChar c) { return c.isSpace(); }))
        return QCoreApplication::translate("Http", "The proxy's address \"%1\" holds a blank: type it as "
                                                   "host:port, without blanks.")
            .arg(given);
    // The port follows the last colon that is not inside an IPv6 address's brackets.
    const qsizetype colon = given.lastIndexOf(u':');
    // For "[::1]", the last colon sits before the closing bracket, so it belongs to the address
    // and no port is seen. A trailing colon, as in "host:", is no port either.
    if (colon < 0 || colon < given.lastIndexOf(u']') || colon == given.size() - 1)
        return QCoreApplication::translate("Http", "The proxy's address \"%1\" has no port: type it as "
                                                   "host:port, for example 10.0.0.1:3128.")
            .arg(given);
    const QStringView port = QStringView(given).mid(colon + 1);
    const bool isNumber =
        std::all_of(port.cbegin(), port.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // At most five digits are converted, so a long run of digits cannot overflow toInt. "99999"
    // becomes 99999 and is refused as out of range, as are "0" and "3a" (-1).
    const int number = isNumber && port.size() <= 5 ? port.toInt() : -1;
    if (number < 1 || number > 65535)
        return QCoreApplication::translate("Http", "The port of the proxy's address \"%1\" must be a number "
                                                   "from 1 to 65535.")
            .arg(given);
    // Reached when a valid port follows the host yet fromText still refused, as for
    // "user@host:3128", whose user part it rejects.
    return QCoreApplication::translate("Http", "\"%1\" is not a proxy's address: type it as host:port, "
                                               "for example 10.0.0.1:3128.")
        .arg(given);
}

bool Route::forwardsRequestsFor(const QUrl &url) const
{
    return proxy.type() == QNetworkProxy::HttpProxy && url.scheme() == QLatin1String("http");
}

QString Route::proxyName() const
{
    // An IPv6 host is bracketed so that its colons are not taken for the port's: "::1" with port
    // 3128 reads "[::1]:3128".
    const QString host = proxy.hostName().contains(QLatin1Char(':'))
                             ? QLatin1Char('[') + proxy.hostName() + QLatin1Char(']')
                             : proxy.hostName();
    return host + QLatin1Char(':') + QString::number(proxy.port());
}

QString Route::key() const
{
    if (!viaProxy())
        return {};
    // The user belongs to the key: a connection the proxy let one account through is not another's.
    return QStringLiteral(" via %1 %2 %3")
        .arg(proxy.type() == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks") : QStringLiteral("http"),
             proxyName(), proxy.user());
}

QByteArray Route::authorizationLine() const
{
    if (proxy.user().isEmpty())
        return {};
    // Basic credentials are the base64 of "user:password" in UTF-8. A password without a user
    // sends nothing.
    return "Proxy-Authorization: Basic " +
           (proxy.user() + QLatin1Char(':') + proxy.password()).toUtf8().toBase64() + "\r\n";
}

namespace {

// The first of the system's answers this client can use; what else it offers (an FTP proxy) is not a way
// to an HTTP server.
QNetworkProxy systemProxyFor(const QUrl &url)
{
    // The query names the address, so the system may answer differently for different urls.
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url, QNetworkProxyQuery::TcpSocket));
    for (const QNetworkProxy &proxy : proxies) {
        switch (proxy.type()) {
        // A direct answer ends the search even when proxies follow it in the list: the system's
        // first usable choice wins.
        case QNetworkProxy::NoProxy:
        case QNetworkProxy::DefaultProxy:
            return QNetworkProxy::NoProxy;
        case QNetworkProxy::HttpProxy:
        // A caching HTTP proxy is used as a plain HTTP proxy, keeping its host, port and
        // credentials.
        case QNetworkProxy::HttpCachingProxy:
            // An entry without a host is skipped, and the next one is tried.
            if (!proxy.hostName().isEmpty())
                return QNetworkProxy(QNetworkProxy::HttpProxy, proxy.hostName(), proxy.port(), proxy.user(),
                                     proxy.password());
            break;
        case QNetworkProxy::Socks5Proxy:
            if (!proxy.hostName().isEmpty())
                return proxy;
            break;
        case QNetworkProxy::FtpCachingProxy:
            break;
        }
    }
    return QNetworkProxy::NoProxy;
}

} // namespace

Route routeFor(const ProxyChoice &choice, const QUrl &url)
{
    Route route;
    switch (choice.mode) {
    case ProxyChoice::Mode::None:
        return route;
    case ProxyChoice::Mode::Invalid:
        // Every request under an Invalid setting fails here, naming the text as it was typed.
        throw HttpFailure(HttpFailure::Kind::Network, 0,
                          QCoreApplication::translate("Http",
                                                      "The proxy setting \"%1\" is not valid: it must be "
                                                      "\"sistema\", \"nenhum\" or host:port.")
                              .arg(choice.text),
                          false);
    case ProxyChoice::Mode::Explicit:
        // An explicit proxy is always taken as an HTTP proxy, with no credentials unless the
        // settings supply a user below.
        route.proxy = QNetworkProxy(QNetworkProxy::HttpProxy, choice.host, choice.port);
        break;
    case ProxyChoice::Mode::System:
        route.proxy = systemProxyFor(url);
        break;
    }
    // The settings' user name and password go to the proxy, whichever it is; a system proxy's own (from
    // http_proxy's address) serve when the settings have none.
    if (route.viaProxy() && !choice.user.isEmpty()) {
        route.proxy.setUser(choice.user);
        route.proxy.setPassword(choice.password);
    }
    return route;
}

} // namespace quivel::http
