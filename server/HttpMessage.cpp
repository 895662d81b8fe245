/*
 * Parses request heads and builds simple responses. takeRequestHead cuts one head off the front of
 * a connection's buffer and fills an HttpRequest, whose accessors then split the target and find
 * headers. text and json build small bodies, and reasonPhrase names the status for the response
 * line.
 */
#include "server/HttpMessage.h"

namespace quivel::server {

QByteArray HttpRequest::header(const QByteArray &name) const
{
    // Names match regardless of letter case. With a repeated header the first one wins, and a
    // missing one gives an empty value.
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QByteArray HttpRequest::path() const
{
    // Splits at the first '?': "/a?b?c" has path "/a" and query "b?c".
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

QByteArray HttpRequest::query() const
{
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

bool HttpRequest::wantsKeepAlive() const
{
    // Compared whole after lowercasing, so a list such as "keep-alive, x" is not recognised.
    const QByteArray connection = header("Connection").trimmed().toLower();
    // HTTP/1.0 keeps the connection only when asked; 1.1 keeps it unless told to close.
    if (version == "HTTP/1.0")
        return connection == "keep-alive";
    return connection != "close";
}

HttpResponse HttpResponse::text(int status, const QByteArray &message)
{
    HttpResponse response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    response.body = message + "\n";
    return response;
}

HttpResponse HttpResponse::json(const QByteArray &body)
{
    HttpResponse response;
    response.contentType = "application/json; charset=utf-8";
    response.body = body;
    return response;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 416:
        return "Range Not Satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    default:
        return "Unknown";
    }
}

static bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    // Rejects control characters, space, DEL and some separators.
    for (char c : text)
        if (c <= ' ' || c == 0x7f || c == ':' || c == '(' || c == ')' || c == '"' || c == '/' || c == '@')
            return false;
    return true;
}

ParseResult takeRequestHead(QByteArray &buffer, HttpRequest &request, int maxHeadBytes)
{
    // Tolerate bare LF line ends, as many servers do.
    qsizetype end = buffer.indexOf("\r\n\r\n");
    qsizetype endLength = 4;
    const qsizetype bareEnd = buffer.indexOf("\n\n");
    // Whichever terminator comes first wins: "GET / HTTP/1.1\n\n" ends at its "\n\n" with a 2-byte
    // terminator.
    if (bareEnd >= 0 && (end < 0 || bareEnd < end)) {
        end = bareEnd;
        endLength = 2;
    }
    // With no terminator yet, a buffer already past the limit will never fit.
    if (end < 0)
        return buffer.size() > maxHeadBytes ? ParseResult::TooLarge : ParseResult::NeedMore;
    if (end > maxHeadBytes)
        return ParseResult::TooLarge;

    const QByteArray head = buffer.left(end);
    // Only the head and its terminator are consumed, so pipelined requests stay in the buffer.
    buffer.remove(0, end + endLength);

    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    // A client may send blank lines before the request line.
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    if (lines.isEmpty())
        return ParseResult::Bad;

    request = HttpRequest();
    // requestLine is set before validation, so it is filled even when the result is Bad.
    request.requestLine = lines.takeFirst();
    const QList<QByteArray> parts = request.requestLine.split(' ');
    // Splits on single spaces, so a doubled space gives more than three parts and is rejected.
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty() || !parts[2].startsWith("HTTP/1."))
        return ParseResult::Bad;
    request.method = parts[0];
    request.target = parts[1];
    request.version = parts[2];

    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        // A colon at the start means an empty name. Header values are trimmed, while names are
        // kept as sent.
        if (colon <= 0 || !isToken(line.left(colon)))
            return ParseResult::Bad;
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    return ParseResult::Ready;
}

} // namespace quivel::server
