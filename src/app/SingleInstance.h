#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

namespace quivel::app {

// One QUIVEL PR per profile: the first start on a cfg.ini holds a lock and listens on a local socket
// named after that file's path; a later start on the same cfg.ini asks it to show its window and ends.
// Two copies with their own cfg.ini (portable copies) never meet.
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
    Role claim(std::chrono::milliseconds answerWait = std::chrono::seconds(5));

    QString key() const { return m_key; }

signals:
    // A later start on the same profile asked for the main window.
    void showRequested();

private:
    bool askRunningToShow(std::chrono::milliseconds answerWait) const;
    void listen();
    void answer();

    QString m_key;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};

} // namespace quivel::app
