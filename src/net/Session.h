#pragma once

#include "net/IdleConnection.h"
#include "net/ProxyRoute.h"
#include "net/RateLimiter.h"
#include "net/WaitingGet.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookieJar>

class QUrl;

namespace quivel::http {

// What the requests of one requester share, and nobody else's do: the connection its last request left
// open, with the request sent ahead on it, and the cookies the servers set. So an answer read from a
// kept connection always answers a request of the session that sent it, however many requesters the
// process has. Every request is made on a session (see WaitingGet.h); a requester makes one and passes
// it to all of its requests, as quivel::ServiceClient does for the service's.
class Session {
public:
    Session() = default;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // The proxy its requests go through; the system's until told otherwise. Each request asks it for its
    // route, so a change applies from the next request on.
    const ProxyChoice &proxy() const { return m_proxy; }
    void setProxy(const ProxyChoice &proxy) { m_proxy = proxy; }

    // The most its answers may bring in, in kbit/s, for all of its requests together; 0 for no cap. A
    // station's downloads share its line with its live stream.
    qint64 rateCap() const { return m_limiter.kbitPerSecond(); }
    void setRateCap(qint64 kbitPerSecond) { m_limiter.setRate(kbitPerSecond); }
    RateLimiter &limiter() { return m_limiter; }

    // The GETs its requester makes next, in this order (a run's files, once the list is known). While an
    // answer on a kept connection arrives, the next few of them go out on the same connection, so that the
    // server starts each answer while the one before is still on its way: no round trip of idle line
    // between two files. A request drops the plan up to itself; a new plan, or an empty one, replaces it.
    void planRequests(QList<Address> next) { m_plan = std::move(next); }
    const QList<Address> &plannedRequests() const { return m_plan; }
    // A request for address is being made: the planned ones up to it are behind us.
    void planReached(const Address &address);

    IdleConnection &idleConnection() { return m_idle; }
    const IdleConnection &idleConnection() const { return m_idle; }

    // The Cookie header's value for a request to url: what the servers set in this session and url may
    // carry; empty when nothing.
    QByteArray cookieHeader(const QUrl &url) const;
    // Takes up the Set-Cookie headers of an answer from url; a cookie the server expires is dropped.
    void keepCookies(const QUrl &url, const QList<QByteArray> &setCookies);

private:
    ProxyChoice m_proxy;
    RateLimiter m_limiter;
    QList<Address> m_plan;
    IdleConnection m_idle;
    QNetworkCookieJar m_cookies;
};

} // namespace quivel::http
