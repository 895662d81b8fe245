#pragma once

#include "base/FormatSettings.h"
#include "record/RunRecord.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

class TUsuario;

namespace quivel {

class SyncRun;

// The schedule that starts runs without the user: a catch-up check against the daily time shortly after
// start, and a check of the published file every minute that purges the folder when a new day has begun.
// A station that keeps the other day's audio on air (TUsuario::ManterAnterior) has the purge wait until
// the new day's first file is published; until then every check starts a run.
// Runs are started only through SyncRun::Sincronizar, so a tick during a run starts nothing. A run (any
// run, the button's too) that missed files for a cause that passes is tried again the same day, after
// growing waits, until one gets everything.
class Schedule : public QObject {
    Q_OBJECT
public:
    Schedule(TUsuario &profile, SyncRun &run, QObject *parent = nullptr);

    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    void setFormatSettings(const FormatSettings &settings) { m_format = settings; }
    void setIntervals(std::chrono::milliseconds primeiraVez, std::chrono::milliseconds buscarAudios);
    // The waits before the runs that try a missed run again; the last one repeats.
    void setRetryIntervals(QList<std::chrono::milliseconds> intervals);

    // Enables the catch-up check, then the minute's check.
    void start();

    // A run when the clock is at the daily time's minute; with recuperar, also when it is past it.
    void VerificarHorario(bool recuperar);
    // Each tick first takes up what the other program saved in cfg.ini (another folder, another time).
    void tmrPrimeiraVezTimer();
    void tmrBuscarAudiosTimer();
    // The run that tries again; nothing once the day has changed (the new day's check takes over), and
    // only the publication while the player still holds the fixed file.
    void retryTick();
    // Deletes the destination folder's MP3 files, the published one among them. Never while a run of this
    // program or of the other one works on the folder, which may hold a file saved and not yet published:
    // false then, and nothing is deleted.
    bool LimparAudios();
    // The clean-up of the first showing: only when the published file dates from another day, so that
    // today's audio survives a restart; with the other day's audio kept on air, not before today's first
    // file is published; and not while a file saved today waits for the fixed file's release (it is
    // published first when it can be).
    void limpezaInicial();
    // The other day's audio was kept on air at the day change, and its purge waits for today's first file.
    bool purgeAwaitsTodaysFile() const { return m_keptOnAir.has_value(); }

    const QTimer &primeiraVezTimer() const { return tmrPrimeiraVez; }
    const QTimer &buscarAudiosTimer() const { return tmrBuscarAudios; }
    const QTimer &retryTimer() const { return m_retry; }

signals:
    // A run that a tick started failed; the timers go on and the next tick decides afresh.
    void tickFailed(const QString &message);
    // A run that a tick started saved audio it could not publish: the player holds the fixed file. No
    // failure: the minute's check publishes it once the file is released.
    void fixedFileInUse(const QString &message);
    // A run that a tick started found no destination folder (the settings window should be shown).
    void folderMissing(const QString &message);
    // The folder's audio of another day was purged (the run that follows records it).
    void purged(const quivel::PurgeRecord &purge);
    // The schedule has looked (a tick, a run's end, the start) and its timers say when it looks next.
    void looked();

private:
    // Publishes a saved file that waits for the player to let go of the fixed file: the run's own, or the
    // one the journal says waits (saved by the other program, or before a restart). True while one
    // waits, or when it was just published: that tick neither purges nor starts a run.
    bool publicarPendente();
    // The day change with the other day's audio kept on air: it stays, and its purge waits.
    void keepOnAir(const QString &folder);
    // The waiting purge of the other days' audio, once today's file is on air in the folder. A run of this
    // schedule that holds the folder lets it go ahead; otherwise it takes the folder's lock, and while
    // another run holds it the next check tries again. True when it purged.
    bool purgeOnceTodayIsOnAir(bool heldByOurRun);
    // Starts a run and turns its failure into a signal, so that it never leaves a timer's handler.
    void sincronizar(RunTrigger trigger = RunTrigger::Check);
    void reportingFailures(const std::function<void()> &tick);
    // After every run: the next try when it missed files for a passing cause, none otherwise.
    void runEnded();
    void retryLater();
    void stopRetrying();

    TUsuario &m_profile;
    SyncRun &m_run;
    FormatSettings m_format = FormatSettings::fromSystem();
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    QTimer tmrPrimeiraVez;
    QTimer tmrBuscarAudios;
    QTimer m_retry;
    QList<std::chrono::milliseconds> m_retryIntervals{std::chrono::minutes(2), std::chrono::minutes(5),
                                                      std::chrono::minutes(10), std::chrono::minutes(15)};
    qsizetype m_retriesToday = 0;
    QDate m_retryDay;
    // The folder whose other day's audio stays on air until today's first publication, and that day.
    struct KeptOnAir {
        QString folder;
        QDate day;
    };
    std::optional<KeptOnAir> m_keptOnAir;
};

} // namespace quivel
