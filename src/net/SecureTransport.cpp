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

std::unique_ptr<QTcpSocket> socketFor(const QUrl &url)
{
    if (!usesTls(url)) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->setProxy(QNetworkProxy::NoProxy);
        return socket;
    }
    auto socket = std::make_unique<QSslSocket>();
    socket->setProxy(QNetworkProxy::NoProxy);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setProtocol(QSsl::SecureProtocols);
    socket->setSslConfiguration(configuration);
    return socket;
}

void connectSocket(QTcpSocket &socket, const QUrl &url)
{
    const quint16 port = quint16(url.port(defaultPort(url)));
    if (auto *tls = qobject_cast<QSslSocket *>(&socket))
        tls->connectToHostEncrypted(url.host(), port); // the host name is the name verified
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
        if (!reasons.contains(reason))
            reasons.append(reason);
    }
    if (reasons.isEmpty())
        return socketReason;
    return QCoreApplication::translate("Http", "its certificate was refused: %1")
        .arg(reasons.join(QStringLiteral("; ")));
}

} // namespace quivel::http
