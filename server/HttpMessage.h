#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace quivel::server {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray requestLine; // as received, without the line end
    QByteArray method;
    QByteArray target;  // origin form: path, then "?" and the query
    QByteArray version; // "HTTP/1.1"
    HeaderList headers;

    QByteArray header(const QByteArray &name) const; // case-insensitive, first match, empty if none
    QByteArray path() const;                         // target up to "?"
    QByteArray query() const;                        // after the first "?", empty if none
    bool wantsKeepAlive() const;
};

// An answer: either a body held in memory, or a file streamed from disk in pieces.
struct HttpResponse {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QString filePath; // when set, the body is this file's content
    HeaderList extraHeaders;

    static HttpResponse text(int status, const QByteArray &message);
    static HttpResponse json(const QByteArray &body);
};

QByteArray reasonPhrase(int status);

enum class ParseResult { NeedMore, Ready, Bad, TooLarge };

// Takes one request head (request line and headers) from the front of buffer when it is complete.
// Heads larger than maxHeadBytes are refused so a client cannot make the server buffer without end.
ParseResult takeRequestHead(QByteArray &buffer, HttpRequest &request, int maxHeadBytes = 16 * 1024);

} // namespace quivel::server
