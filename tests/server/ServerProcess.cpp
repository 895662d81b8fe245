/*
 * Starts the server binary on a loopback port, reads its stdout until it reports the address it
 * bound, and sends raw request bytes over a socket, cutting the reply back into answers by
 * Content-Length. Every wait spins short nested event loops instead of blocking, so socket signals
 * and process output keep arriving while a test waits. start() fills m_output and m_baseUrl, which
 * output(), baseUrl() and port() then read.
 */
#include "ServerProcess.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

namespace {
// Runs the event loop until done() or the deadline; never blocks the loop.
template <typename Done> bool waitUntil(Done done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // done() is tested before the deadline, so a condition that already holds returns true even
    // when timeoutMs is 0.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        // Each pass runs a fresh loop for 10 ms, then rechecks done(), so the result is seen at
        // most about 10 ms late.
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}
} // namespace

ServerProcess::~ServerProcess()
{
    // Killing and then waiting keeps the child from outliving this object; the wait for it is
    // capped at 5 s.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool ServerProcess::start(const QString &accountsFile, const QString &audioDir,
                          const QStringList &extraArguments)
{
    m_process.setProgram(QStringLiteral(QUIVEL_SERVER_BINARY));
    // Port 0 lets the system pick a free port; the real one is read back from the listening line
    // below. extraArguments go after the fixed ones.
    m_process.setArguments(
        QStringList{"--listen", "127.0.0.1:0", "--accounts", accountsFile, "--audio", audioDir} +
        extraArguments);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    static const QRegularExpression listening(
        QStringLiteral(R"(^listening on (https?://127\.0\.0\.1:\d+)\n)"));
    // The predicate also stops when the process has exited, so a server that fails at startup ends
    // the wait at once rather than after 10 s; the output gathered here stays in m_output for
    // output().
    const bool up = waitUntil(
        [&] {
            m_output += m_process.readAllStandardOutput();
            return m_process.state() == QProcess::NotRunning ||
                   listening.match(QString::fromUtf8(m_output)).hasMatch();
        },
        10000);
    const QRegularExpressionMatch match = listening.match(QString::fromUtf8(m_output));
    if (!up || !match.hasMatch())
        return false;
    m_baseUrl = QUrl(match.captured(1));
    return true;
}

QByteArray ServerProcess::output()
{
    // The always-false predicate simply runs the event loop for 50 ms so pending stdout reaches
    // the buffer before it is read.
    waitUntil([] { return false; }, 50);
    m_output += m_process.readAllStandardOutput();
    return m_output;
}

QByteArray RawAnswer::header(const QByteArray &name) const
{
    // Lines are split on '\n' only, so trimmed() removes the trailing '\r'; the first line whose
    // name matches case-insensitively wins, lines without a colon are skipped, and a missing
    // header gives an empty array.
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QByteArray exchangeRaw(quint16 port, const QByteArray &request, int timeoutMs)
{
    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
    // The request is written only once connected; the lambdas capture locals by reference, and the
    // socket does not outlive them.
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] { closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Either a normal close or any socket error ends the wait; on timeout whatever arrived so far
    // is returned.
    waitUntil([&] { return closed; }, timeoutMs);
    // A last readAll picks up bytes that were buffered but not yet signalled when the close came.
    received += socket.readAll();
    return received;
}

QList<RawAnswer> splitAnswers(QByteArray stream)
{
    QList<RawAnswer> answers;
    while (true) {
        // An answer's head ends at the first blank line; a stream without one, or the leftover
        // after the last answer, ends the loop.
        const qsizetype end = stream.indexOf("\r\n\r\n");
        if (end < 0)
            break;
        RawAnswer answer;
        answer.head = stream.left(end);
        const QList<QByteArray> statusLine = answer.head.left(answer.head.indexOf("\r\n")).split(' ');
        // The status is the second space-separated word of the first line, e.g. "HTTP/1.1 206
        // Partial Content" gives 206; a line with no space gives 0.
        answer.status = statusLine.size() > 1 ? statusLine[1].toInt() : 0;
        // Without Content-Length the body length is 0, so the next answer is sought right after
        // the head; a length beyond the remaining bytes gives a short body and clears the rest.
        const qint64 length = answer.header("Content-Length").toLongLong();
        answer.body = stream.mid(end + 4, length);
        stream.remove(0, end + 4 + length);
        answers.append(answer);
    }
    return answers;
}

RawAnswer getRaw(quint16 port, const QByteArray &target)
{
    const QList<RawAnswer> answers = splitAnswers(
        exchangeRaw(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    // When no complete head came back, the result is a default RawAnswer with status 0.
    return answers.isEmpty() ? RawAnswer{} : answers.first();
}
