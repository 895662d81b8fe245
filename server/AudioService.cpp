/*
 * Turns HTTP requests into the service's answers. handle routes GET requests by path to sign-in,
 * the audio list or a single file. The first two read their parameters from the query string and
 * check the caller through accountFor, which applies the day code before the e-mail and password.
 * File answers carry only a path, and the connection reads the file.
 */
#include "server/AudioService.h"

#include "server/DayCode.h"
#include "server/QueryString.h"
#include "server/StampParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quivel::server {

AudioService::AudioService(Accounts accounts, AudioFolder folder)
    : m_accounts(std::move(accounts)), m_folder(std::move(folder))
{
}

HttpResponse AudioService::handle(const HttpRequest &request) const
{
    // Other methods get 405 before any routing.
    if (request.method != "GET")
        return HttpResponse::text(405, "only GET is served");
    const QByteArray path = request.path();
    if (path == "/Get/AplicativoCliente.aspx")
        return signIn(request.query());
    if (path == "/Get/AplicativoAudios.aspx")
        return listAudios(request.query());
    if (path.startsWith("/Audios/"))
        return audioFile(path.mid(int(sizeof("/Audios/")) - 1));
    return HttpResponse::text(404, "not found");
}

const Account *AudioService::accountFor(const QMap<QString, QString> &values) const
{
    // To callers, a wrong day code looks the same as a wrong password.
    if (m_checkDayCode && !isCurrentDayCode(values.value(QStringLiteral("d")), m_today()))
        return nullptr;
    return m_accounts.find(values.value(QStringLiteral("e")), values.value(QStringLiteral("s")));
}

static QByteArray compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

HttpResponse AudioService::signIn(const QByteArray &query) const
{
    const Account *account = accountFor(parseQuery(query));
    // An unknown account is still answered with status 200, as a one-element array saying "N";
    // only the list refuses with 403.
    if (!account)
        return HttpResponse::json(compact({QJsonObject{{QStringLiteral("ativo"), QStringLiteral("N")}}}));
    return HttpResponse::json(compact({QJsonObject{
        {QStringLiteral("nome"), account->nome},
        {QStringLiteral("sobrenome"), account->sobrenome},
        {QStringLiteral("email"), account->email},
        {QStringLiteral("cidade"), account->cidade},
        {QStringLiteral("ativo"), account->ativo ? QStringLiteral("S") : QStringLiteral("N")}}}));
}

HttpResponse AudioService::listAudios(const QByteArray &query) const
{
    const QMap<QString, QString> values = parseQuery(query);
    const Account *account = accountFor(values);
    // A refusal is an error, not an empty list: the client must not take it for "nothing new" and move
    // its stamp past the day's audio.
    if (!account || !account->ativo)
        return HttpResponse::text(403, "account not allowed");
    QJsonArray names;
    // When parseStamp gives no date, every MP3 in the folder is listed.
    for (const QString &name : m_folder.newerThan(parseStamp(values.value(QStringLiteral("u")))))
        names.append(QJsonObject{{QStringLiteral("arquivo"), name}});
    return HttpResponse::json(compact(names));
}

HttpResponse AudioService::audioFile(const QByteArray &encodedName) const
{
    // Checked after decoding, so an encoded slash or ".." is caught.
    const QString name = decodePathSegment(encodedName);
    if (!AudioFolder::isPlainName(name))
        return HttpResponse::text(400, "not a plain file name");
    const QString file = m_folder.fileFor(name);
    if (file.isEmpty())
        return HttpResponse::text(404, "no such audio file");
    HttpResponse response;
    response.contentType = "audio/mpeg";
    // No body: the connection opens this path and serves it, in whole or in part.
    response.filePath = file;
    return response;
}

} // namespace quivel::server
