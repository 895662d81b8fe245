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

void Session::keepCookies(const QUrl &url, const QList<QByteArray> &setCookies)
{
    QList<QNetworkCookie> cookies;
    for (const QByteArray &value : setCookies)
        cookies += QNetworkCookie::parseCookies(value);
    if (!cookies.isEmpty())
        m_cookies.setCookiesFromUrl(cookies, url);
}

} // namespace quivel::http
