#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

class TUsuario;

namespace quivel {

class Schedule;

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

// Writes the beat after each of the schedule's decisions, and "stopped" when it is destroyed. A beat
// that cannot be written is tried again soon: it never stops the schedule.
class ScheduleBeatWriter : public QObject {
    Q_OBJECT
public:
    ScheduleBeatWriter(const Schedule &schedule, const TUsuario &profile, QString path, QString program,
                       QObject *parent = nullptr);
    ~ScheduleBeatWriter() override;

    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    void beat();

private:
    void write(bool stopped);
    void writeOrThrow(bool stopped);

    // A beat that could not replace the file (a reader holds it open on Windows) is tried again soon,
    // not only at the next tick, which may be minutes away.
    QTimer m_again;
    const Schedule &m_schedule;
    const TUsuario &m_profile;
    QString m_path;
    QString m_program;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
};

// Whether this process's user may create a file in folder: tried, not guessed from permission bits,
// which say nothing of access lists and read-only mounts.
bool folderTakesFiles(const QString &folder);

} // namespace quivel
