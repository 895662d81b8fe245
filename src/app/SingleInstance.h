#pragma once

#include "base/LockHolder.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace quivel::app {

// One QUIVEL PR per profile: the first start on a cfg.ini holds a lock and listens on a local socket
// named after that file's path; a later start on the same cfg.ini asks it to show its window and ends.
// Two copies with their own cfg.ini (portable copies) never meet.
//
// The lock and the socket are where only this user may write (the runtime folder; on Windows the user's
// local application data, and a pipe name mixed with a secret kept there): another user of the machine
// can neither hold the profile nor pretend to be its holder.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // First: this process holds the profile. HandedOver: the running one was asked to show its window and
    // said so. Unanswered: another process holds the profile but did not answer in time.
    enum class Role { First, HandedOver, Unanswered };

    explicit SingleInstance(const QString &iniPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The short name of the lock and the socket: the same for every spelling of one file's path.
    static QString keyFor(const QString &iniPath);

    // Takes the profile for this process and listens for later starts, or asks its holder to show itself.
    // A lock that names no process and is older than a moment is taken over. Throws Failure when there
    // is no folder only this user may write.
    Role claim(std::chrono::milliseconds answerWait = std::chrono::seconds(5));

    QString key() const { return m_key; }
    // Where claim put the lock and what the server listens on (a socket's full path, or a pipe's name).
    QString lockPath() const { return m_lockPath; }
    QString serverName() const { return m_serverName; }
    // The process that holds the profile, as its lock says, when claim did not return First; none when
    // the lock names none yet.
    std::optional<LockHolder> holder() const { return m_holder; }

    // The folder of the lock and the socket: only this user may write it. Empty when there is none.
    static QString privateFolder();

signals:
    // A later start on the same profile asked for the main window.
    void showRequested();

private:
    bool askRunningToShow(std::chrono::milliseconds answerWait) const;
    void listen();
    void answer();

    QString m_key;
    QString m_lockPath;
    QString m_serverName;
    std::optional<LockHolder> m_holder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};

} // namespace quivel::app
