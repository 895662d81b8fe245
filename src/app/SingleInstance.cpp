#include "app/SingleInstance.h"

#include "app/InstanceSecret.h"
#include "base/Failure.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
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

QString SingleInstance::privateFolder()
{
#ifdef Q_OS_WIN
    // The user's own local application data: other users may not write there. Pipes have no folder.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return !folder.isEmpty() && QDir().mkpath(folder) ? folder : QString();
#else
    // XDG_RUNTIME_DIR, or the folder Qt makes in its place with mode 0700 and checks is this user's; Qt
    // gives none when that check fails. The socket's path must stay within about 107 bytes, which this
    // short folder and the short key allow.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#endif
}

SingleInstance::Role SingleInstance::claim(std::chrono::milliseconds answerWait)
{
    const QString folder = privateFolder();
    if (folder.isEmpty())
        throw Failure(QCoreApplication::translate(
            "Instance", "There is no folder that only this user may write (on Linux: XDG_RUNTIME_DIR), so "
                        "QUIVEL PR cannot tell whether it is already open for this profile."));
    m_lockPath = QDir(folder).filePath(m_key + QStringLiteral(".lock"));
#ifdef Q_OS_WIN
    // Pipe names are one namespace for every user of the machine: mixed with this user's secret, the
    // name cannot be taken first, or answered, by another user.
    const QByteArray mixed =
        QCryptographicHash::hash(instanceSecret(folder) + m_key.toUtf8(), QCryptographicHash::Sha256).toHex();
    m_serverName = QStringLiteral("QuivelPR-") + QString::fromLatin1(mixed.left(32));
#else
    m_serverName = QDir(folder).filePath(m_key + QStringLiteral(".socket"));
#endif

    // The lock decides who is first, also when two starts race; a crashed holder's lock is stale and is
    // taken over. The socket alone could not tell a crashed holder's leftover from a live one.
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    m_lock->setStaleLockTime(std::chrono::milliseconds::zero()); // only a dead holder's lock is stale
    // A lock that names no process (cut short by a power cut) is never stale to QLockFile: taken over once.
    bool removed = false;
    for (;;) {
        if (m_lock->tryLock(0)) {
            listen();
            return Role::First;
        }
        if (removed || m_lock->error() != QLockFile::LockFailedError ||
            !removeUnreadableLock(*m_lock, m_lockPath))
            break;
        removed = true;
    }
    m_holder = lockHolder(*m_lock);
    if (askRunningToShow(answerWait))
        return Role::HandedOver;
    // A holder that had only just made its lock names itself by now.
    if (!m_holder)
        m_holder = lockHolder(*m_lock);
    return Role::Unanswered;
}

void SingleInstance::listen()
{
    // A socket left by a process that crashed would make listen fail on POSIX; the lock says it is ours.
    QLocalServer::removeServer(m_serverName);
    m_server.listen(m_serverName);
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
        socket.connectToServer(m_serverName);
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
