/*
 * Builds and connects the socket a request runs on. socketFor picks plain TCP or TLS by the scheme
 * and sets the proxy; connectSocket then connects the socket either to the proxy itself or to the
 * server, with the handshake for TLS. Each TLS socket copies the process-wide default
 * configuration when it is made, so authorities added by addTrustedAuthorities reach only sockets
 * made afterwards.
 */
#include "net/SecureTransport.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>
#include <QTcpSocket>

namespace quivel::http {

bool usesTls(const QUrl &url)
{
    return url.scheme() == QLatin1String("https");
}

bool isRequestableScheme(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || usesTls(url);
}

int defaultPort(const QUrl &url)
{
    return usesTls(url) ? 443 : 80;
}

std::unique_ptr<QTcpSocket> socketFor(const QUrl &url, const Route &route)
{
    // Never Qt's own choice (DefaultProxy): the route is the one proxy a request may take.
    const QNetworkProxy proxy = route.forwardsRequestsFor(url) ? QNetworkProxy::NoProxy : route.proxy;
    if (!usesTls(url)) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->setProxy(proxy);
        return socket;
    }
    auto socket = std::make_unique<QSslSocket>();
    socket->setProxy(proxy);
    // Starting from the default configuration keeps the system's authorities and any that
    // addTrustedAuthorities added; only the verify mode and the protocols are set here.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setProtocol(QSsl::SecureProtocols);
    socket->setSslConfiguration(configuration);
    return socket;
}

void connectSocket(QTcpSocket &socket, const QUrl &url, const Route &route)
{
    if (route.forwardsRequestsFor(url)) {
        // The request itself is addressed to the proxy, and socketFor gave this socket NoProxy, so
        // the connection goes straight to the proxy's host and port, without a handshake.
        socket.connectToHost(route.proxy.hostName(), route.proxy.port());
        return;
    }
    const quint16 port = quint16(url.port(defaultPort(url)));
    if (auto *tls = qobject_cast<QSslSocket *>(&socket))
        // The host name is the name verified; behind a proxy the socket first asks it for a tunnel to
        // host:port (CONNECT) and shakes hands with the server inside it.
        tls->connectToHostEncrypted(url.host(), port);
    else
        socket.connectToHost(url.host(), port);
}

void addTrustedAuthorities(const QList<QSslCertificate> &authorities)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

QString tlsRefusalReason(const QList<QSslError> &errors, const QString &socketReason)
{
    QStringList reasons;
    for (const QSslError &error : errors) {
        const QString reason = error.errorString();
        // Several errors can read alike; each text is listed once, in the order first seen.
        if (!reasons.contains(reason))
            reasons.append(reason);
    }
    // With no certificate errors, the handshake failed for another reason, and the socket's own
    // text gives it.
    if (reasons.isEmpty())
        return socketReason;
    return QCoreApplication::translate("Http", "its certificate was refused: %1")
        .arg(reasons.join(QStringLiteral("; ")));
}

} // namespace quivel::http
