/*
 * Keeps a session's cookies and its plan of GETs: a QNetworkCookieJar decides which cookies apply
 * to a URL, and the plan is trimmed as requests reach it.
 */
#include "net/Session.h"

#include <QNetworkCookie>
#include <QUrl>

namespace quivel::http {

QByteArray Session::cookieHeader(const QUrl &url) const
{
    QByteArray header;
    for (const QNetworkCookie &cookie : m_cookies.cookiesForUrl(url))
        header += (header.isEmpty() ? "" : "; ") + cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    return header;
}

void Session::planReached(const Address &address)
{
    for (qsizetype i = 0; i < m_plan.size(); ++i) {
        const Address &planned = m_plan.at(i);
        if (planned.url == address.url && planned.target == address.target) {
            // Drops the match and every entry before it, so reaching the third of five leaves the
            // last two; an address that is not in the plan leaves the plan unchanged.
            m_plan.remove(0, i + 1);
            return;
        }
    }
}

void Session::keepCookies(const QUrl &url, const QList<QByteArray> &setCookies)
{
    QList<QNetworkCookie> cookies;
    for (const QByteArray &value : setCookies)
        cookies += QNetworkCookie::parseCookies(value);
    if (!cookies.isEmpty())
        m_cookies.setCookiesFromUrl(cookies, url);
}

} // namespace quivel::http
