#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <algorithm>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace quivel::app {

namespace {

const QByteArray showRequest = "show\n";
const QByteArray shownAnswer = "ok\n";

// The file's path as one string per file: absolute, with links resolved where the folder exists, and
// without regard to letter case where the file system ignores it.
QString normalisedPath(const QString &iniPath)
{
    const QFileInfo file(iniPath);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    QString path =
        QDir::cleanPath(folder.isEmpty() ? file.absoluteFilePath() : QDir(folder).filePath(file.fileName()));
#ifdef Q_OS_WIN
    path = path.toLower();
#endif
    return path;
}

} // namespace

SingleInstance::SingleInstance(const QString &iniPath, QObject *parent)
    : QObject(parent), m_key(keyFor(iniPath))
{
    // Another user's process on a shared machine may not connect.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::keyFor(const QString &iniPath)
{
    const QByteArray hash =
        QCryptographicHash::hash(normalisedPath(iniPath).toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("QuivelPR-") + QString::fromLatin1(hash.left(16));
}

SingleInstance::Role SingleInstance::claim(std::chrono::milliseconds answerWait)
{
    // The lock decides who is first, also when two starts race; a crashed holder's lock is stale and is
    // taken over. The socket alone could not tell a crashed holder's leftover from a live one.
    m_lock = std::make_unique<QLockFile>(QDir(QDir::tempPath()).filePath(m_key + QStringLiteral(".lock")));
    m_lock->setStaleLockTime(std::chrono::milliseconds::zero()); // only a dead holder's lock is stale
    if (m_lock->tryLock(0)) {
        listen();
        return Role::First;
    }
    return askRunningToShow(answerWait) ? Role::HandedOver : Role::Unanswered;
}

void SingleInstance::listen()
{
    // A socket left by a process that crashed would make listen fail on POSIX; the lock says it is ours.
    QLocalServer::removeServer(m_key);
    m_server.listen(m_key);
}

bool SingleInstance::askRunningToShow(std::chrono::milliseconds answerWait) const
{
#ifdef Q_OS_WIN
    // Started by the user, this process may bring a window to the front; the running one, in the
    // background, may not unless it is allowed to.
    AllowSetForegroundWindow(ASFW_ANY);
#endif
    // The holder may have taken the lock a moment ago and not listen yet: keep trying until the wait is over.
    const QDeadlineTimer deadline(answerWait);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(m_key);
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(showRequest);
            socket.flush();
            while (socket.bytesAvailable() < shownAnswer.size() &&
                   socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                ;
            return socket.readAll().startsWith(shownAnswer);
        }
        QThread::msleep(50);
    }
    return false;
}

void SingleInstance::answer()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == showRequest) {
                emit showRequested();
                socket->write(shownAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace quivel::app
