/*
 * Parses an HTTP/1.x answer incrementally from whatever byte runs feed() is given. It reads the
 * head line by line through takeLine, then reads the body by the framing headEnded chose: length,
 * chunked, until close, or none. Body bytes go to onBody and the finished head to onHead. State
 * moves from Head to Body to Done, or to Failed with a message at the first fault. Bytes after
 * Done are kept as surplus for the next answer, and closed() decides whether a close ended the
 * body or cut it short.
 */
#include "net/ResponseReader.h"

#include <QCoreApplication>
#include <QList>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace quivel::http {

namespace {

bool isToken(const QByteArray &name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // A header name must be a token, with no control character, space, non-ASCII byte or
        // separator, so "Content Type" and "X[1]" are refused.
        if (u <= 0x20 || u >= 0x7F || std::strchr("()<>@,;:\\\"/[]?={}", c))
            return false;
    }
    return true;
}

// The last transfer coding of a Transfer-Encoding value, lower case.
QByteArray lastCoding(const QByteArray &value)
{
    const QList<QByteArray> codings = value.split(',');
    // For "gzip, Chunked" this gives "chunked"; only the last coding decides whether the body is
    // chunked.
    return codings.isEmpty() ? QByteArray() : codings.last().trimmed().toLower();
}

} // namespace

void ResponseReader::feed(const char *data, qint64 n)
{
    // Each step consumes part of the input and may change state, so one call can finish a head,
    // read a whole body and stop at Done. After Failed, the rest of the input is dropped.
    while (n > 0 && !m_stopped && (m_state == State::Head || m_state == State::Body)) {
        const qint64 used = m_state == State::Head ? feedHead(data, n) : feedBody(data, n);
        data += used;
        n -= used;
    }
    if (n > 0 && m_state == State::Done)
        m_surplus.append(data, n);
}

bool ResponseReader::connectionReusable() const
{
    // A body framed by the close cannot be followed by another answer, whatever the headers say.
    return m_state == State::Done && !m_head.closes && m_framing != Framing::Close;
}

void ResponseReader::closed()
{
    // When the body runs until the close, the close is its proper end, not a fault.
    if (m_state == State::Body && m_framing == Framing::Close) {
        m_state = State::Done;
        return;
    }
    if (m_state == State::Head || m_state == State::Body) {
        m_closedEarly = true;
        fail(m_state == State::Head
                 ? QCoreApplication::translate("Http",
                                               "the connection closed before the answer's head was complete")
                 : QCoreApplication::translate("Http",
                                               "the connection closed before the answer was complete"));
    }
}

qint64 ResponseReader::takeLine(const char *data, qint64 n, bool &complete)
{
    const char *end = static_cast<const char *>(std::memchr(data, '\n', size_t(n)));
    // Without a newline the whole input is taken, and the partial line waits in m_line for the
    // next feed.
    const qint64 used = end ? (end - data) + 1 : n;
    m_line.append(data, end ? used - 1 : used);
    complete = end != nullptr;
    // The limit applies to the accumulated line, so a long line split over many feeds still fails.
    // All remaining input is then reported as consumed.
    if (m_line.size() > maxLineBytes) {
        fail(QCoreApplication::translate("Http", "a line of the answer is longer than %1 bytes")
                 .arg(maxLineBytes));
        return n;
    }
    if (complete && m_line.endsWith('\r'))
        m_line.chop(1);
    return used;
}

qint64 ResponseReader::feedHead(const char *data, qint64 n)
{
    bool complete = false;
    const qint64 used = takeLine(data, n, complete);
    m_headBytes += used;
    if (m_state == State::Failed)
        return n;
    // m_headBytes counts every byte of the head lines, terminators included, and interim 1xx heads
    // count toward the same limit.
    if (m_headBytes > maxHeadBytes) {
        fail(QCoreApplication::translate("Http", "the answer's head is longer than %1 bytes")
                 .arg(maxHeadBytes));
        return n;
    }
    if (complete) {
        const QByteArray line = std::exchange(m_line, {});
        if (line.isEmpty() && !m_head.statusLine.isEmpty())
            headEnded();
        else if (!line.isEmpty())
            headLine(line);
        // Blank lines before a status line are tolerated, as in most clients.
    }
    return used;
}

void ResponseReader::headLine(const QByteArray &line)
{
    if (m_head.statusLine.isEmpty()) {
        // HTTP/1.x SP three digits [SP reason]
        const bool shaped = line.startsWith("HTTP/1.") && line.size() >= 12 && line[8] == ' ' &&
                            std::isdigit(static_cast<unsigned char>(line[9])) &&
                            std::isdigit(static_cast<unsigned char>(line[10])) &&
                            std::isdigit(static_cast<unsigned char>(line[11])) &&
                            (line.size() == 12 || line[12] == ' ');
        // For "HTTP/1.1 200 OK", byte 8 is the space and bytes 9 to 11 give status 200. Byte 12
        // must be a space unless the line ends there.
        if (!shaped) {
            fail(QCoreApplication::translate("Http", "the answer does not start with an HTTP status line"));
            return;
        }
        m_head.statusLine = line;
        m_head.status = line.mid(9, 3).toInt();
        return;
    }
    // A line starting with a space or tab continues the previous header, joined with one space.
    // Such a line before any header falls through and fails as a malformed name.
    if ((line.front() == ' ' || line.front() == '\t') && !m_headers.isEmpty()) {
        m_headers.last().second += ' ' + line.trimmed();
        return;
    }
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = colon < 0 ? QByteArray() : line.left(colon);
    if (!isToken(name)) {
        fail(QCoreApplication::translate("Http", "the answer has a malformed header line"));
        return;
    }
    // Names are stored in lower case so that headEnded matches them whatever case the server used.
    m_headers.append({name.toLower(), line.mid(colon + 1).trimmed()});
}

void ResponseReader::headEnded()
{
    // A 101 would hand the connection to another protocol, so it fails. Any other 1xx answer is
    // dropped, and parsing starts over for the final head.
    if (m_head.status >= 100 && m_head.status <= 199) {
        if (m_head.status == 101) {
            fail(QCoreApplication::translate("Http", "the server switched to another protocol"));
            return;
        }
        // An interim answer; the real one follows.
        m_head = Head();
        m_headers.clear();
        return;
    }

    QByteArray transferEncoding;
    QList<QByteArray> lengths;
    // HTTP/1.0 closes unless the server says it keeps the connection; HTTP/1.1 keeps it unless told.
    bool closes = !m_head.statusLine.startsWith("HTTP/1.1");
    // For repeated headers, each Set-Cookie is kept and the first Content-Type, Content-Range and
    // Date win. Transfer-Encoding values are joined into one list, so the last coding of the last
    // header decides.
    for (const auto &[name, value] : std::as_const(m_headers)) {
        if (name == "connection") {
            for (const QByteArray &option : value.split(',')) {
                const QByteArray token = option.trimmed().toLower();
                if (token == "close")
                    closes = true;
                else if (token == "keep-alive" && !m_head.statusLine.startsWith("HTTP/1.1"))
                    closes = false;
            }
        } else if (name == "set-cookie")
            m_head.setCookies.append(value);
        else if (name == "content-type" && m_head.contentType.isEmpty())
            m_head.contentType = value;
        else if (name == "content-range" && m_head.contentRange.isEmpty())
            m_head.contentRange = value;
        else if (name == "date" && m_head.date.isEmpty())
            m_head.date = value;
        else if (name == "transfer-encoding")
            transferEncoding += (transferEncoding.isEmpty() ? "" : ",") + value;
        else if (name == "content-length") {
            // Content-Length values are split on commas, so "10, 10" yields two entries, which are
            // compared below.
            for (const QByteArray &part : value.split(','))
                lengths.append(part.trimmed());
        }
    }

    if (!transferEncoding.isEmpty()) {
        // Transfer-Encoding overrides any Content-Length, and a coding list not ending in chunked
        // is read until the close.
        m_framing = lastCoding(transferEncoding) == "chunked" ? Framing::Chunked : Framing::Close;
    } else if (!lengths.isEmpty()) {
        const QByteArray first = lengths.first();
        const bool digits =
            !first.isEmpty() && first.size() <= 18 &&
            std::all_of(first.begin(), first.end(), [](char c) { return c >= '0' && c <= '9'; });
        // All lengths must be the same digits: "10, 10" gives 10, while "10, 12", "+10" or an
        // empty value fails. Limiting the value to 18 digits keeps toLongLong within range.
        if (!digits ||
            std::any_of(lengths.begin(), lengths.end(), [&](const QByteArray &l) { return l != first; })) {
            fail(QCoreApplication::translate("Http", "the answer announces an invalid length"));
            return;
        }
        m_framing = Framing::Length;
        m_head.length = first.toLongLong();
        m_remaining = m_head.length;
    } else if (m_head.status == 204 || m_head.status == 304) {
        // With no framing header, 204 and 304 carry no body.
        m_framing = Framing::None;
    } else {
        // Any other status without a framing header is read until the server closes.
        m_framing = Framing::Close;
    }

    m_head.closes = closes;
    const bool empty = m_framing == Framing::None || (m_framing == Framing::Length && m_remaining == 0);
    // A head with no body ends the answer at once, so the bytes after it become surplus.
    m_state = empty ? State::Done : State::Body;
    if (onHead)
        onHead(m_head);
}

qint64 ResponseReader::feedBody(const char *data, qint64 n)
{
    switch (m_framing) {
    case Framing::Length: {
        // With a length of 100 and 150 bytes fed, 100 are taken and delivered, and the other 50 go
        // back to feed(), which keeps them as surplus.
        const qint64 take = std::min(n, m_remaining);
        m_remaining -= take;
        if (m_remaining == 0)
            m_state = State::Done;
        deliver(data, take);
        return take;
    }
    case Framing::Chunked:
        return feedChunked(data, n);
    case Framing::Close:
        deliver(data, n);
        return n;
    case Framing::None:
        break;
    }
    m_state = State::Done;
    return n;
}

qint64 ResponseReader::feedChunked(const char *data, qint64 n)
{
    if (m_chunkStep == ChunkStep::Data) {
        const qint64 take = std::min(n, m_remaining);
        m_remaining -= take;
        if (m_remaining == 0)
            m_chunkStep = ChunkStep::DataEnd;
        deliver(data, take);
        return take;
    }

    bool complete = false;
    const qint64 used = takeLine(data, n, complete);
    if (!complete || m_state == State::Failed)
        return used;
    const QByteArray line = std::exchange(m_line, {});
    switch (m_chunkStep) {
    case ChunkStep::Size: {
        const qsizetype semicolon = line.indexOf(';');
        // Chunk extensions after ';' are ignored, so "1a;name=x" announces 26 bytes. At most 15
        // hex digits keep the size within qint64.
        const QByteArray hex = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
        bool ok = !hex.isEmpty() && hex.size() <= 15 && std::all_of(hex.begin(), hex.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        });
        const qint64 size = ok ? hex.toLongLong(&ok, 16) : 0;
        if (!ok) {
            fail(QCoreApplication::translate("Http", "the answer has a malformed chunk size"));
            break;
        }
        m_remaining = size;
        // A zero size ends the data. Trailer lines follow and are skipped until the blank line.
        m_chunkStep = size == 0 ? ChunkStep::Trailer : ChunkStep::Data;
        break;
    }
    case ChunkStep::DataEnd:
        // Each chunk's data must be followed directly by an empty line; anything else means more
        // data came than the size said.
        if (!line.isEmpty())
            fail(QCoreApplication::translate("Http", "a chunk of the answer is longer than it announced"));
        else
            m_chunkStep = ChunkStep::Size;
        break;
    case ChunkStep::Trailer:
        if (line.isEmpty())
            m_state = State::Done;
        break;
    case ChunkStep::Data:
        break;
    }
    return used;
}

void ResponseReader::deliver(const char *data, qint64 n)
{
    if (n <= 0)
        return;
    m_bodyReceived += n;
    if (onBody)
        onBody(data, n);
}

void ResponseReader::fail(QString fault)
{
    // Failed is final: feed() stops consuming and closed() adds no further fault, so m_fault keeps
    // the first one.
    m_state = State::Failed;
    m_fault = std::move(fault);
}

} // namespace quivel::http
