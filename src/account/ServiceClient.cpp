/*
 * Builds each request's address from the configured server, a path and a query of percent-encoded
 * values, sends it on the session shared by the client's copies, and hands the body to the sign-in
 * or audio-list parser. The day code is taken from the injectable clock at each request, so a
 * client kept past midnight sends the new day's code.
 */
#include "account/ServiceClient.h"

#include "account/DefaultServer.h"
#include "net/HttpDate.h"
#include "net/Session.h"
#include "net/UrlEncoding.h"

namespace quivel {

namespace {

// One mebibyte, passed as the size limit for every answer's body.
constexpr qint64 largestAnswer = 1024 * 1024;

// The server's address without the slashes that end it, so that a path can follow.
QByteArray root(const QUrl &server)
{
    QByteArray encoded = server.toEncoded();
    while (encoded.endsWith('/'))
        encoded.chop(1);
    return encoded;
}

} // namespace

ServiceClient::ServiceClient() : m_session(std::make_shared<http::Session>()), m_server(defaultServerUrl()) {}

QString ServiceClient::getCodigoDia() const
{
    const QDate today = m_today();
    // Example: 15 March 2024 gives 2024 + 3 + 15 - 2000 = 42.
    return QString::number(today.year() + today.month() + today.day() - 2000);
}

// Every value is encoded, so that '&', '#', '+', '~' and non-ASCII text reach the server as they were
// typed. The request line carries the encoded text itself: a QUrl would decode some of it again.
http::Address ServiceClient::requestTo(const QByteArray &path,
                                       const QList<std::pair<QString, QString>> &params) const
{
    QString query;
    for (const auto &[name, value] : params)
        query += (query.isEmpty() ? QString() : QStringLiteral("&")) + name + u'=' + CodificarURL(value);
    const QByteArray whole = root(m_server) + path + '?' + query.toLatin1();
    const QUrl url = QUrl::fromEncoded(whole, QUrl::StrictMode);
    // The request target is the encoded path followed by the query text exactly as built here, not
    // QUrl's own rendering of it.
    return http::Address(url, url.path(QUrl::FullyEncoded).toLatin1() + '?' + query.toLatin1());
}

std::optional<SignInAnswer> ServiceClient::signIn(const QString &email, const QString &password) const
{
    const http::Address address =
        requestTo("/Get/AplicativoCliente.aspx", {{QStringLiteral("e"), email},
                                                  {QStringLiteral("s"), password},
                                                  {QStringLiteral("d"), getCodigoDia()}});
    const QString body = http::getText(*m_session, address, m_timeouts, largestAnswer);
    // An empty body would otherwise reach the parser and throw as unreadable.
    if (body.isEmpty())
        return std::nullopt;
    return parseSignInAnswer(body);
}

AudioList ServiceClient::listAudios(const QString &email, const QString &password, const QString &since) const
{
    const http::Address address =
        requestTo("/Get/AplicativoAudios.aspx",
                  {{QStringLiteral("e"), email},
                   {QStringLiteral("s"), password},
                   {QStringLiteral("d"), getCodigoDia()},
                   {QStringLiteral("u"), since.isEmpty() ? QStringLiteral("01/01/2000") : since}});
    const http::TextAnswer answer = http::getTextAnswer(*m_session, address, m_timeouts, largestAnswer);
    return {parseAudioList(answer.text), http::parseHttpDate(answer.date)};
}

QUrl ServiceClient::audioUrl(const QString &nome) const
{
    // toPercentEncoding also encodes '/', so "a b/c.mp3" becomes "a%20b%2Fc.mp3", a single path
    // segment.
    return QUrl::fromEncoded(root(m_server) + "/Audios/" + QUrl::toPercentEncoding(nome), QUrl::StrictMode);
}

} // namespace quivel
