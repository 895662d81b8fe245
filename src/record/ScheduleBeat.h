#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

namespace quivel {

// What a running schedule tells those who only read (status, monitoring): who runs it, when it last
// looked, when it looks and tries next, and whether its own user may write the folder. A small file
// beside cfg.ini, rewritten at every tick: one that is not renewed by its next check names a schedule
// that stopped or hangs.
struct ScheduleBeat {
    QString program; // "QuivelPR" or "quivel-sync"
    qint64 pid = 0;
    QDateTime at;        // when the schedule last looked
    QDateTime nextCheck; // when it looks next
    QDateTime nextTry;   // when it tries a missed run again; invalid when no try waits
    QString folder;
    bool folderWritable = true; // as the schedule's user finds it, not whoever reads this
    bool stopped = false;       // the program ended on purpose

    // A reader allows this long past the next check before calling the schedule gone.
    static constexpr std::chrono::minutes grace{2};

    // Running, and renewed in time as of now.
    bool aliveAt(const QDateTime &now) const;

    // "schedule.json" beside cfg.ini; a profile file with another name gets "<name>.schedule.json".
    static QString pathBeside(const QString &iniPath);
    QByteArray toJson() const;
    static std::optional<ScheduleBeat> fromJson(const QByteArray &json);
    // nullopt when there is no such file or it is not a beat.
    static std::optional<ScheduleBeat> read(const QString &path);
};

} // namespace quivel
