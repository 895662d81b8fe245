#include "schedule/Schedule.h"

#include "account/U_Usuario.h"
#include "base/FailureMessage.h"
#include "schedule/Purge.h"
#include "sync/FileNames.h"
#include "sync/FolderLock.h"
#include "sync/SyncRun.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace quivel {

namespace {

// Looked at without waiting, and let go at once.
bool heldByAnotherRun(const QString &folder)
{
    FolderLock lock(folder);
    return lock.take(std::chrono::milliseconds(0)) == FolderLock::Result::Busy;
}

} // namespace

Schedule::Schedule(TUsuario &profile, SyncRun &run, QObject *parent)
    : QObject(parent), m_profile(profile), m_run(run)
{
    tmrPrimeiraVez.setSingleShot(true);
    tmrPrimeiraVez.setInterval(std::chrono::seconds(10));
    tmrBuscarAudios.setInterval(std::chrono::seconds(60));
    // A tick is the edge of Qt's event machinery: what it throws (a purge that fails) is announced as
    // the tick's failure, never passed on.
    connect(&tmrPrimeiraVez, &QTimer::timeout, this,
            [this] { reportingFailures([this] { tmrPrimeiraVezTimer(); }); });
    connect(&tmrBuscarAudios, &QTimer::timeout, this,
            [this] { reportingFailures([this] { tmrBuscarAudiosTimer(); }); });
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { reportingFailures([this] { retryTick(); }); });
    connect(&m_run, &SyncRun::runEnded, this, &Schedule::runEnded);
    // The run has every file on disk and still holds the folder: none of its files is half named, and no
    // other run can start in between. What it purges is recorded with that run.
    connect(&m_run, &SyncRun::filesSettled, this, [this](const QString &folder) {
        if (m_keptOnAir && m_keptOnAir->folder == folder)
            purgeOnceTodayIsOnAir(true);
    });
}

void Schedule::setRetryIntervals(QList<std::chrono::milliseconds> intervals)
{
    if (!intervals.isEmpty())
        m_retryIntervals = std::move(intervals);
}

void Schedule::runEnded()
{
    if (!m_run.missedForAPassingCause()) {
        stopRetrying();
    } else {
        const QDate today = m_now().toLocalTime().date();
        if (today != m_retryDay) {
            m_retryDay = today;
            m_retriesToday = 0;
        }
        retryLater();
    }
    emit looked();
}

void Schedule::retryLater()
{
    m_retry.start(m_retryIntervals.at(std::min(m_retriesToday, m_retryIntervals.size() - 1)));
    ++m_retriesToday;
}

void Schedule::stopRetrying()
{
    m_retry.stop();
    m_retriesToday = 0;
    m_retryDay = QDate();
}

void Schedule::retryTick()
{
    m_profile.reloadSaved();
    const QDate today = m_now().toLocalTime().date();
    if (today != m_retryDay) {
        stopRetrying();
        return;
    }
    // While the player holds the fixed file a run would fetch the day's audio again only to fail the same
    // way: the try is to publish what waits, and the run follows once the file is free.
    if (m_run.publicarPendente(today) == PendingPublication::Result::StillHeld) {
        retryLater();
        return;
    }
    sincronizar(RunTrigger::Retry);
}

void Schedule::setIntervals(std::chrono::milliseconds primeiraVez, std::chrono::milliseconds buscarAudios)
{
    tmrPrimeiraVez.setInterval(primeiraVez);
    tmrBuscarAudios.setInterval(buscarAudios);
}

void Schedule::start()
{
    tmrPrimeiraVez.start();
    tmrBuscarAudios.start();
    emit looked();
}

void Schedule::VerificarHorario(bool recuperar)
{
    // Compared as times to the minute, so that any regional format (one-digit or 12-hour hours) orders
    // them right. No daily time saved yet (or none that reads as a time) is earlier than any clock.
    const auto minuteOf = [](const QTime &t) { return t.hour() * 60 + t.minute(); };
    const std::optional<QTime> configurado = m_format.parseTime(m_profile.Hora());
    const int relogio = minuteOf(m_now().time());
    if (!configurado) {
        if (recuperar)
            sincronizar(RunTrigger::Startup);
        return;
    }
    if (relogio == minuteOf(*configurado))
        sincronizar(RunTrigger::Daily);
    else if (recuperar && relogio > minuteOf(*configurado))
        sincronizar(RunTrigger::Startup);
}

void Schedule::tmrPrimeiraVezTimer()
{
    tmrPrimeiraVez.stop();
    m_profile.reloadSaved();
    VerificarHorario(true);
}

void Schedule::tmrBuscarAudiosTimer()
{
    m_profile.reloadSaved();
    // The run in progress (this tick runs inside its waits) decides about the folder.
    if (m_run.isRunning())
        return;
    const bool pendingWaitedOrWent = publicarPendente();
    // Today's first file may have gone on air outside a run of ours: held by the player until now, or
    // published by the other program.
    purgeOnceTodayIsOnAir(false);
    if (pendingWaitedOrWent)
        return;
    const QString folder = m_profile.Pasta();
    switch (publishedState(folder, m_now().toLocalTime().date())) {
    case PublishedState::Missing:
        sincronizar(RunTrigger::Check);
        break;
    case PublishedState::OtherDay:
        // While the other program's run holds the folder, it fetches the day's audio; the next tick looks
        // again. A station that keeps the other day's audio on air has nothing purged now: every tick
        // fetches until today's first file takes its place, and the purge follows that publication.
        if (m_profile.ManterAnterior()) {
            keepOnAir(folder);
            if (!heldByAnotherRun(folder))
                sincronizar(RunTrigger::Check);
        } else if (LimparAudios()) {
            sincronizar(RunTrigger::Check);
        }
        break;
    case PublishedState::Today:
        break;
    }
}

bool Schedule::publicarPendente()
{
    return m_run.publicarPendente(m_now().toLocalTime().date()) != PendingPublication::Result::Gone;
}

bool Schedule::LimparAudios()
{
    if (m_run.isRunning())
        return false;
    const QString folder = m_profile.Pasta();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return true; // nothing to purge
    // Held for the purge only: a run that starts meanwhile waits for it. A folder where no lock can be made
    // allows no run to hold it either.
    FolderLock lock(folder);
    if (lock.take(std::chrono::milliseconds(0)) == FolderLock::Result::Busy)
        return false;
    // The day the purged audio was of: that of the fixed file, which says which day was on air.
    const QDateTime published =
        QFileInfo(QDir(folder).filePath(QLatin1String(publishedFileName))).lastModified();
    const int removed = purgeAudioFiles(folder);
    m_keptOnAir.reset(); // nothing of another day is left to wait for
    emit purged(
        PurgeRecord{m_now(), removed, published.isValid() ? published.toLocalTime().date() : QDate()});
    return true;
}

void Schedule::limpezaInicial()
{
    // Today's audio saved before the restart and waiting for the player to let go of the fixed file: on
    // air now, or kept for the minute's check, never purged.
    if (publicarPendente())
        return;
    const QString folder = m_profile.Pasta();
    if (publishedState(folder, m_now().toLocalTime().date()) != PublishedState::OtherDay)
        return;
    if (m_profile.ManterAnterior())
        keepOnAir(folder);
    else
        LimparAudios();
}

void Schedule::keepOnAir(const QString &folder)
{
    // The day the kept audio is of: that of the fixed file, which says which day is on air.
    const QDateTime published =
        QFileInfo(QDir(folder).filePath(QLatin1String(publishedFileName))).lastModified();
    m_keptOnAir = KeptOnAir{folder, published.isValid() ? published.toLocalTime().date() : QDate()};
}

bool Schedule::purgeOnceTodayIsOnAir(bool heldByOurRun)
{
    if (!m_keptOnAir)
        return false;
    const KeptOnAir kept = *m_keptOnAir;
    const QDate today = m_now().toLocalTime().date();
    if (publishedState(kept.folder, today) != PublishedState::Today)
        return false;
    FolderLock lock(kept.folder);
    if (!heldByOurRun && lock.take(std::chrono::milliseconds(0)) == FolderLock::Result::Busy)
        return false;
    m_keptOnAir.reset();
    // Today's files stay, the one on air among them; what went is of the days before.
    const int removed = purgeAudioFilesOfOtherDays(kept.folder, today);
    // Nothing of another day was left (the other program purged first): nothing to tell.
    if (removed > 0)
        emit purged(PurgeRecord{m_now(), removed, kept.day});
    return true;
}

void Schedule::sincronizar(RunTrigger trigger)
{
    try {
        m_run.Sincronizar(trigger);
    } catch (const FolderMissing &failure) {
        emit folderMissing(failure.message());
    } catch (const PublishedFileInUse &inUse) {
        emit fixedFileInUse(inUse.message());
    } catch (...) {
        emit tickFailed(failureMessage(std::current_exception()));
    }
}

void Schedule::reportingFailures(const std::function<void()> &tick)
{
    try {
        tick();
    } catch (...) {
        emit tickFailed(failureMessage(std::current_exception()));
    }
    emit looked();
}

} // namespace quivel
