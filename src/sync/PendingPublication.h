#pragma once

#include <QDate>
#include <QString>

namespace quivel {

// A file that was saved but could not be published as DORVENTILA.MP3 (the playout system holds the fixed
// file open). The minute's check publishes it once the player lets go, without downloading it again.
class PendingPublication {
public:
    enum class Result { Published, StillHeld, Gone };

    void remember(const QString &savedPath, const QString &fixedPath);
    // The saved file's name, empty when none waits.
    QString savedName() const;
    void forget();
    bool isPending() const { return !m_saved.isEmpty(); }

    // Publishes the remembered file. Gone, forgetting it, when the file is no longer there or was saved on
    // another day than today (that day's run fetches afresh); StillHeld while the publication fails.
    Result publish(const QDate &today);

private:
    QString m_saved;
    QString m_fixed;
};

} // namespace quivel
