#include "schedule/ScheduleBeatWriter.h"

#include "account/U_Usuario.h"
#include "schedule/Schedule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

namespace quivel {

bool folderTakesFiles(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // Not an .mp3 and hidden, so that neither the purge nor a player takes it for audio.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quivel-probe-XXXXXX")));
    return probe.open();
}

ScheduleBeatWriter::ScheduleBeatWriter(const Schedule &schedule, const TUsuario &profile, QString path,
                                       QString program, QObject *parent)
    : QObject(parent), m_schedule(schedule), m_profile(profile), m_path(std::move(path)),
      m_program(std::move(program))
{
    connect(&schedule, &Schedule::looked, this, &ScheduleBeatWriter::beat);
    m_again.setSingleShot(true);
    m_again.setInterval(std::chrono::milliseconds(250));
    connect(&m_again, &QTimer::timeout, this, &ScheduleBeatWriter::beat);
}

ScheduleBeatWriter::~ScheduleBeatWriter()
{
    write(true);
}

void ScheduleBeatWriter::beat()
{
    write(false);
}

void ScheduleBeatWriter::write(bool stopped)
{
    // Called from the schedule's ticks and from the destructor: nothing may leave it.
    try {
        writeOrThrow(stopped);
    } catch (...) {
        // The beat is news for monitoring only; the next tick writes it again.
    }
}

void ScheduleBeatWriter::writeOrThrow(bool stopped)
{
    const QDateTime now = m_now();
    const auto after = [&now](const QTimer &timer) {
        return timer.isActive() ? now.addMSecs(timer.remainingTimeAsDuration().count()) : QDateTime();
    };
    ScheduleBeat beat;
    beat.program = m_program;
    beat.pid = QCoreApplication::applicationPid();
    beat.at = now;
    beat.nextCheck = after(m_schedule.buscarAudiosTimer());
    const QDateTime firstCheck = after(m_schedule.primeiraVezTimer());
    if (firstCheck.isValid() && (!beat.nextCheck.isValid() || firstCheck < beat.nextCheck))
        beat.nextCheck = firstCheck;
    beat.nextTry = after(m_schedule.retryTimer());
    beat.folder = QDir::toNativeSeparators(m_profile.Pasta());
    beat.folderWritable = stopped || folderTakesFiles(m_profile.Pasta());
    beat.stopped = stopped;
    // Replaced whole, so a reader never meets half a beat. One that fails (a reader holds the file on
    // Windows) is written again at the next tick.
    QSaveFile file(m_path);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(beat.toJson()) >= 0 && file.commit();
    if (!written && !stopped)
        m_again.start();
}

} // namespace quivel
