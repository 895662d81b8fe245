// Resume benchmark: one 256 MiB file from a loopback server that drops every connection after 64 MiB,
// fetched by the synchronisation's own download, twice: against a server that ignores Range (every try
// starts again from the first byte, as before resuming existed) and against one that answers it.
// Prints, for each, the bytes that crossed the connection, the requests, the time and whether the file
// was saved. Retry waits are set to zero so that the time is the transfer's.
#include "account/U_Usuario.h"
#include "sync/SyncRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdio>

namespace {

// Sizes in bytes. The file is four times the drop limit, so a run that resumes at each cut needs
// four 64 MiB connections to carry the whole body.
constexpr qint64 mib = 1024 * 1024;
constexpr qint64 fileSize = 256 * mib;
constexpr qint64 dropEvery = 64 * mib;

// Serves one file; each connection carries at most dropEvery body bytes and is then cut.
class DroppingServer : public QObject {
public:
    // honoursRange picks the behaviour under test: when false, every file request is answered from
    // byte 0 whatever Range asks.
    DroppingServer(QString path, bool honoursRange) : m_path(std::move(path)), m_honoursRange(honoursRange) {}

    void start()
    {
        m_server = new QTcpServer(this);
        // Port 0 lets the system pick a free port. The chosen one is published through the atomic
        // port for the thread that builds the client.
        m_server->listen(QHostAddress::LocalHost, 0);
        port = m_server->serverPort();
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection on each signal, since one newConnection may stand
            // for several.
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                serve(socket);
        });
    }

    // Atomic because the counters are written on the server's thread and read by fetchOnce on the
    // calling thread.
    std::atomic<quint16> port{0};
    std::atomic<qint64> bodyBytes{0};
    std::atomic<int> requests{0};

private:
    void serve(QTcpSocket *socket)
    {
        // Bytes of the request head, gathered across readyRead signals and freed when the socket
        // disconnects.
        auto *head = new QByteArray;
        connect(socket, &QTcpSocket::disconnected, socket, [socket, head] {
            delete head;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
            *head += socket->readAll();
            // Waits for the blank line that ends the head and answers at most once per connection;
            // later bytes are ignored.
            if (!head->contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            // The list request is answered whole and not counted, so requests counts only file
            // downloads.
            if (head->startsWith("GET /Get/AplicativoAudios")) {
                // The run's list: the one file, and the stamp's date.
                const QByteArray list = R"([{"arquivo":"bench.mp3"}])";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(list.size()) + "\r\nConnection: close\r\n\r\n" + list);
                socket->disconnectFromHost();
                return;
            }
            ++requests;
            qint64 first = 0;
            const qsizetype at = head->indexOf("\r\nRange: bytes=");
            if (m_honoursRange && at >= 0)
                first = head->mid(at + 15, head->indexOf('-', at) - at - 15).toLongLong();
            auto *file = new QFile(m_path, socket);
            file->open(QIODevice::ReadOnly);
            file->seek(first);
            // A nonzero start gets 206 with a Content-Range up to the last byte; a start of 0 gets
            // a plain 200. Content-Length always counts from first to the file's end, even though
            // at most dropEvery bytes follow.
            QByteArray answer = first > 0
                                    ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                                          QByteArray::number(first) + '-' + QByteArray::number(fileSize - 1) +
                                          '/' + QByteArray::number(fileSize) + "\r\n"
                                    : QByteArray("HTTP/1.1 200 OK\r\n");
            answer += "Content-Type: audio/mpeg\r\nContent-Length: " + QByteArray::number(fileSize - first) +
                      "\r\nConnection: close\r\n\r\n";
            socket->write(answer);
            // Body bytes sent on this connection, kept on the heap so every call of pump sees the
            // same count; deleted when the connection ends.
            auto *sent = new qint64(0);
            auto pump = [this, socket, file, sent] {
                // Keeps about 4 MiB queued at most and never more than dropEvery per connection.
                // For example, a resume at 64 MiB sends bytes 64 MiB to 128 MiB and is then cut.
                while (socket->bytesToWrite() < 4 * mib && *sent < dropEvery && !file->atEnd()) {
                    const QByteArray piece = file->read(qMin<qint64>(1 * mib, dropEvery - *sent));
                    socket->write(piece);
                    *sent += piece.size();
                    bodyBytes += piece.size();
                }
                // Closes only after the queue has drained, so the client receives all dropEvery
                // bytes before the cut.
                if (socket->bytesToWrite() == 0 && (*sent >= dropEvery || file->atEnd())) {
                    delete sent;
                    // Removes the pump's bytesWritten connection before closing, so pump cannot
                    // run again and touch the deleted counter.
                    socket->disconnect(this);
                    socket->disconnectFromHost(); // a cut at the drop, an end at the file's end
                }
            };
            connect(socket, &QTcpSocket::bytesWritten, this, pump);
            pump();
        });
    }

    QTcpServer *m_server = nullptr;
    const QString m_path;
    const bool m_honoursRange;
};

struct Figures {
    qint64 bytes = 0;
    int requests = 0;
    double seconds = 0;
    bool saved = false;
};

Figures fetchOnce(const QString &audioPath, const QString &folder, bool honoursRange)
{
    // The server runs its own event loop on this thread, so it can answer while the run executes
    // on the calling thread.
    QThread serverThread;
    auto *server = new DroppingServer(audioPath, honoursRange);
    server->moveToThread(&serverThread);
    serverThread.start();
    // Blocking, so start has run and port is set before it is read for the server address below.
    QMetaObject::invokeMethod(
        server, [server] { server->start(); }, Qt::BlockingQueuedConnection);

    // An empty folder each time, so no partial file from an earlier pass is there to resume.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    TUsuario perfil(QDir(folder).filePath(QStringLiteral("cfg.ini")));
    perfil.service().setServer(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server->port.load())));
    perfil.setPasta(folder);
    quivel::SyncRun run(perfil);
    // No waiting between retries, so the measured time is the transfer's alone.
    run.setRetryDelays({std::chrono::milliseconds(0), std::chrono::milliseconds(0)});

    QElapsedTimer timer;
    timer.start();
    // A whole run over a list of one: the run's own guard, folder lock and closing steps included.
    quivel::FileOutcome outcome = quivel::FileOutcome::Failed;
    // Keeps the outcome of the last finished file; the list holds only one.
    QObject::connect(&run, &quivel::SyncRun::fileFinished,
                     [&outcome](const QString &, quivel::FileOutcome finished) { outcome = finished; });
    try {
        run.Sincronizar(quivel::RunTrigger::Companion);
    } catch (const quivel::Failure &failure) {
        // A failed run is reported, and the figures are still taken.
        qWarning("%s", qPrintable(failure.message()));
    }
    Figures figures;
    figures.seconds = double(timer.nsecsElapsed()) / 1e9;
    // Saved needs both the run's verdict and a file of the full size.
    figures.saved = outcome == quivel::FileOutcome::Saved &&
                    QFileInfo(QDir(folder).filePath("bench.mp3")).size() == fileSize;

    figures.bytes = server->bodyBytes;
    figures.requests = server->requests;
    // Deleted on the server's thread, where its server and sockets live.
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return figures;
}

void print(const char *label, const Figures &f)
{
    std::printf("%-34s %6.1f MiB transferred  %d requests  %6.2f s  %s\n", label,
                double(f.bytes) / double(mib), f.requests, f.seconds, f.saved ? "saved" : "NOT saved");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Holds the source file and both download folders; removed when main returns.
    QTemporaryDir dir;
    const QString audio = dir.filePath(QStringLiteral("bench.mp3"));
    {
        QFile file(audio);
        file.open(QIODevice::WriteOnly);
        // One mebibyte of a repeating computed pattern, written 256 times below.
        QByteArray block(mib, Qt::Uninitialized);
        for (qint64 i = 0; i < block.size(); ++i)
            block[i] = char((i * 7919) % 251);
        // The first ten bytes are replaced by an ID3 tag header, so the file begins as an MP3 file
        // does.
        block.replace(0, 10, QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00", 10));
        for (qint64 written = 0; written < fileSize; written += block.size())
            file.write(block);
    }
    std::printf("256 MiB over loopback, the connection cut every 64 MiB, retry waits 0 s\n");
    print("without resume (Range ignored):", fetchOnce(audio, dir.filePath(QStringLiteral("before")), false));
    print("with resume:", fetchOnce(audio, dir.filePath(QStringLiteral("after")), true));
    return 0;
}
