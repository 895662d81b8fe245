#pragma once

#include "record/ScheduleBeat.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class TUsuario;

namespace quivel {

class Schedule;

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
