#pragma once

#include "net/ProxyRoute.h"

#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QUrl>
#include <memory>

class QTcpSocket;

namespace quivel::http {

// The transport under a request: TLS for https:// addresses, plain TCP for http:// ones. TLS connections
// trust the system's certificate authorities and verify the host name, the chain and the validity
// dates; there is no way to loosen that.

bool isRequestableScheme(const QUrl &url); // http or https
int defaultPort(const QUrl &url);          // 443 for https, 80 otherwise
bool usesTls(const QUrl &url);

// A socket for url on route, not yet connected: one that tunnels through the route's proxy, or, where the
// request itself goes to the proxy, a plain one without any.
std::unique_ptr<QTcpSocket> socketFor(const QUrl &url, const Route &route);
// Connects it (with the TLS handshake for https, inside the tunnel when there is one): the request can be
// sent on connected() for plain sockets and on QSslSocket::encrypted() for TLS ones.
void connectSocket(QTcpSocket &socket, const QUrl &url, const Route &route);

// Trusts these authorities too, beside the system's, for every later TLS connection of the process
// (a service with a certificate from a private authority).
void addTrustedAuthorities(const QList<QSslCertificate> &authorities);

// Why a TLS handshake failed, for a person: the certificate errors, or the socket's own reason.
QString tlsRefusalReason(const QList<QSslError> &errors, const QString &socketReason);

} // namespace quivel::http
