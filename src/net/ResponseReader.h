#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace quivel::http {

// Reads one HTTP/1.1 answer from the bytes of a connection as they arrive: the status line, the headers,
// and a body framed by Content-Length, chunked transfer coding, or the closing of the connection.
// Interim 1xx answers are skipped. Body bytes are handed on as they come, never collected.
class ResponseReader {
public:
    struct Head {
        QByteArray statusLine; // as the server sent it, without the line end
        int status = 0;
        QByteArray contentType;       // empty when absent
        qint64 length = -1;           // the announced body length, -1 when none is announced
        QList<QByteArray> setCookies; // the values of every Set-Cookie header, in order
        bool closes = false;          // the server closes the connection after this answer
        QByteArray contentRange;      // the Content-Range header of a partial answer, empty when absent
        QByteArray date;              // the Date header, empty when absent
    };

    enum class State { Head, Body, Done, Failed };

    std::function<void(const Head &)> onHead;               // once, when the final head is read
    std::function<void(const char *data, qint64 n)> onBody; // body bytes, in order

    // Takes the next bytes of the connection. Stops at the end of the answer or at the first fault.
    void feed(const char *data, qint64 n);
    // The connection closed: the end of a body framed by the close, a fault for any other state.
    void closed();
    // No more bytes are wanted (the caller gave up on this answer).
    void stop() { m_stopped = true; }

    State state() const { return m_state; }
    // What was wrong with the bytes when state() is Failed.
    const QString &fault() const { return m_fault; }
    bool closedEarly() const { return m_closedEarly; }
    qint64 bodyReceived() const { return m_bodyReceived; }
    qint64 bodyExpected() const { return m_head.length; }
    // Only the closing of the connection ends the body: neither a length nor chunks frame it.
    bool endsWithConnection() const { return m_framing == Framing::Close; }
    // The answer is complete, its end did not depend on the connection closing, and the server keeps the
    // connection: it can carry the next request.
    bool connectionReusable() const;
    // What came after the end of the answer: the beginning of the next answer on the connection when
    // requests went ahead on it, else bytes nobody asked for.
    const QByteArray &surplus() const { return m_surplus; }

    static constexpr qsizetype maxHeadBytes = 64 * 1024;
    static constexpr qsizetype maxLineBytes = 8 * 1024;

private:
    enum class Framing { Length, Chunked, Close, None };
    enum class ChunkStep { Size, Data, DataEnd, Trailer };

    qint64 feedHead(const char *data, qint64 n);
    qint64 feedBody(const char *data, qint64 n);
    qint64 feedChunked(const char *data, qint64 n);
    // Collects one line into m_line; returns bytes used and sets complete when the line end was seen.
    qint64 takeLine(const char *data, qint64 n, bool &complete);
    void headLine(const QByteArray &line);
    void headEnded();
    void deliver(const char *data, qint64 n);
    void fail(QString fault);

    State m_state = State::Head;
    Framing m_framing = Framing::Close;
    ChunkStep m_chunkStep = ChunkStep::Size;
    Head m_head;
    QByteArray m_line;
    qsizetype m_headBytes = 0;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    qint64 m_remaining = 0; // of the body (Length) or of the current chunk (Chunked)
    qint64 m_bodyReceived = 0;
    bool m_stopped = false;
    bool m_closedEarly = false;
    QByteArray m_surplus;
    QString m_fault;
};

} // namespace quivel::http
