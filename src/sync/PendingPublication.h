#pragma once

#include <QDate>
#include <QString>
#include <functional>

namespace quivel {

// A file that was saved but could not be published as DORVENTILA.MP3 (the playout system holds the fixed
// file open). The minute's check publishes it once the player lets go, without downloading it again.
class PendingPublication {
public:
    enum class Result { Published, StillHeld, Gone };
    // Publishes a saved file as the fixed one, or throws a Failure (publishCopy, or a test's stand-in).
    using Publish = std::function<void(const QString &savedPath, const QString &fixedPath)>;

    void remember(const QString &savedPath, const QString &fixedPath);
    // The saved file's name and path, empty when none waits.
    QString savedName() const;
    const QString &savedPath() const { return m_saved; }
    const QString &fixedPath() const { return m_fixed; }
    void forget();
    bool isPending() const { return !m_saved.isEmpty(); }

    // Publishes the remembered file. Gone, forgetting it, when the file is no longer there, was saved on
    // another day than today (that day's run fetches afresh), or something as new is on air already (the
    // other program published a newer file); StillHeld while the publication fails.
    Result publish(const QDate &today, const Publish &publishFile);

private:
    QString m_saved;
    QString m_fixed;
};

} // namespace quivel
