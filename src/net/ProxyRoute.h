#pragma once

#include <QByteArray>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

namespace quivel::http {

// Which proxy a session's requests go through, as the station chose it: the system's (the default), none,
// or one given as "host:port"; with the user name and password a proxy asking for them gets.
struct ProxyChoice {
    enum class Mode {
        System,   // the system's proxy for each address (http_proxy and no_proxy on Linux, the settings on
                  // Windows)
        None,     // always straight to the server
        Explicit, // host:port
        Invalid   // a text that says none of these; every request fails, naming it
    };
    Mode mode = Mode::System;
    QString host;
    quint16 port = 0;
    QString text; // as it was given, for messages
    QString user;
    QString password;

    // "sistema" or empty: System; "nenhum": None; "host:port" ("[::1]:3128" for IPv6): Explicit; else
    // Invalid.
    static ProxyChoice fromText(const QString &text, const QString &user = {}, const QString &password = {});
};

// Why text is not a proxy's address as ProxyChoice::fromText reads one (host:port), said to the person who
// typed it: no port, a port out of range, a blank inside; empty when it is one.
QString proxyAddressProblem(const QString &text);

// The way to one server: straight, or through a proxy. An https:// address, and any address behind a
// SOCKS proxy, goes through a tunnel the socket opens (CONNECT), so TLS and its verification stay between
// this program and the server; a plain http:// address behind an HTTP proxy is asked of the proxy itself,
// with the whole address in the request line.
struct Route {
    QNetworkProxy proxy = QNetworkProxy::NoProxy; // the socket's proxy, or the one the request is sent to

    bool viaProxy() const { return proxy.type() != QNetworkProxy::NoProxy; }
    // The request goes to the proxy in its absolute form ("GET http://host/path"), on a plain socket.
    bool forwardsRequestsFor(const QUrl &url) const;
    // "host:port" of the proxy, for messages.
    QString proxyName() const;
    // What tells this route from any other to the same server, for the kept connection: empty when
    // straight.
    QString key() const;
    // The Proxy-Authorization header's line (ending in CRLF) of a forwarded request; empty without a user.
    QByteArray authorizationLine() const;
};

// The route of a request to url under choice; throws http::HttpFailure when choice is Invalid.
Route routeFor(const ProxyChoice &choice, const QUrl &url);

} // namespace quivel::http
