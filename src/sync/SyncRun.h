#pragma once

#include "base/Failure.h"
#include "base/FormatSettings.h"
#include "record/RunRecord.h"
#include "sync/FinishingQueue.h"
#include "sync/PendingPublication.h"
#include "sync/ProgressPacer.h"
#include "sync/RunSnapshot.h"
#include "sync/SafeSave.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QSaveFile;
class TUsuario;

namespace quivel {

// How one listed file ended, and why when it was not saved (or, saved, did not go on air).
struct FileResult {
    FileOutcome outcome = FileOutcome::Saved;
    QString reason;
    bool awaitsRelease = false; // saved; on air once DORVENTILA.MP3 is released
};

// A run that finds no usable destination folder requests nothing and throws this.
class FolderMissing : public Failure {
public:
    FolderMissing();
};

// Another run (this application's or the companion's) still works on the destination folder; this run
// requested and changed nothing.
class FolderBusy : public Failure {
public:
    // holder: who holds the folder ("process 1234 (quivel-sync)"), empty when the lock does not say.
    FolderBusy(const QString &folder, const QString &holder);
};

// A run whose saved file could not be published because another program (the playout system) holds
// DORVENTILA.MP3 open. Thrown once at the end of the run, as news: the run's record counts the file as saved
// and waiting, and the file is published when DORVENTILA.MP3 is released.
class PublishedFileInUse : public Failure {
public:
    PublishedFileInUse();
};

// One synchronisation run: list, download each file into the destination folder, publish it as
// DORVENTILA.MP3, stamp and save the profile. One run at a time: the guard is observable so that the
// "Sincronizar Agora" button can mirror it. A run reads the profile once, when it starts (RunSnapshot):
// what is saved in the settings window during a run is for the next one.
class SyncRun : public QObject {
    Q_OBJECT
public:
    explicit SyncRun(TUsuario &profile, QObject *parent = nullptr);
    ~SyncRun() override;

    bool isRunning() const { return m_running; }
    // The last run left something for later for a cause that passes (no connection, a time-out, 408, 429,
    // 5xx): another run the same day may well get it. A file saved while the fixed file was held is not
    // missed: it is published at the release, without another run.
    bool missedForAPassingCause() const { return m_missedForAPassingCause; }

    // One run; returns at once, changing nothing, while a run or a waiting file's publication is in progress.
    // After the closing steps (stamp when decided, cfg.ini saved, guard released, runEnded) it throws the
    // failure that ended the run, or PublishedFileInUse.
    void Sincronizar(quivel::RunTrigger trigger = RunTrigger::Button);
    // What started the run in progress, or the last one.
    RunTrigger trigger() const { return m_trigger; }

    // The newest saved file that is still waiting for its publication, published now when the fixed file
    // can be replaced: the minute's check calls this instead of starting a run. Without a file of its own
    // waiting, the run takes up the one the journal says waits in the profile's folder (saved by the other
    // program, or before a restart). Gone when none waits; StillHeld, at once, during a run.
    bool hasPendingPublication() const { return m_pending.isPending(); }
    PendingPublication::Result publicarPendente(const QDate &today);
    // Where a saved file that waits for DORVENTILA.MP3's release is found: the journal (journalRuns).
    void setWaitingLookup(std::function<QString(const QString &folder)> lookup)
    {
        m_waitingLookup = std::move(lookup);
    }

    void setFormatSettings(const FormatSettings &settings) { m_format = settings; }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    // Waits before the second and third try of a transfer that failed for a passing cause.
    void setRetryDelays(QList<std::chrono::milliseconds> delays) { m_retryDelays = std::move(delays); }
    // The shortest time between two transferProgress of one transfer (its first and last count pass at
    // once): every observer draws what it is told, none paces on its own.
    void setProgressInterval(std::chrono::milliseconds interval) { m_progressPacer.setInterval(interval); }
    void setProgressClock(ProgressPacer::Clock now) { m_progressPacer.setClock(std::move(now)); }
    // How long a run waits for another run on the same folder to end before it gives up.
    void setFolderLockWait(std::chrono::milliseconds wait) { m_folderLockWait = wait; }
    // How long a publication tries again while another program holds DORVENTILA.MP3 or the saved file.
    void setHeldPatience(const HeldPatience &patience) { m_heldPatience = patience; }
    // How a saved file becomes DORVENTILA.MP3 (publishCopy); called on the disk thread and on this one.
    // Tests stand in a playout system that holds the fixed file where the platform has no share modes.
    using Publish =
        std::function<void(const QString &savedPath, const QString &fixedPath, const HeldPatience &patience)>;
    void setPublication(Publish publish) { m_publish = std::move(publish); }

signals:
    void runningChanged(bool running);
    // What the run works with, read from the profile as it starts.
    void runStarted(const quivel::RunSnapshot &snapshot);
    // The run's one end, with what it did: each listed file and its bytes, what it published as
    // DORVENTILA.MP3, the failure that ended it (the record's program and purge are the journal's to say).
    void runEnded(const quivel::RunRecord &record);
    void fileStarted(const QString &nome);
    void transferBegin(qint64 total);       // -1 when the server announces no length
    void transferProgress(qint64 received); // paced: see setProgressInterval
    void transferEnd();
    // reason: why the file was not saved; for a saved file that waits for DORVENTILA.MP3 to be released,
    // why it did not go on air; empty for a saved file on air.
    void fileFinished(const QString &nome, quivel::FileOutcome outcome, const QString &reason);
    // DORVENTILA.MP3 was replaced with a copy of the saved file nome: by a run, or by the minute's check
    // after the player let go of it.
    void fixedFilePublished(const QString &nome);
    // Every file of the run is on disk under its name and the run still holds folder, its own: the
    // moment for work on the folder's files that must neither meet a file half named nor another run.
    void filesSettled(const QString &folder);

private:
    // A downloaded file, whole in its temporary, that still has to reach the disk and take its name.
    struct Downloaded {
        std::unique_ptr<QSaveFile> file;
        QString path;
        QString fixedPath;
        qint64 bytes = 0;
    };
    // What the background finishing of one file did: saved (synced, then named), then published.
    struct Finished {
        QString nome, path, fixedPath;
        qint64 bytes = 0;
        QString saveFailure;      // empty when saved
        QString publishFailure;   // empty when published (or not tried: the save failed)
        bool publishHeld = false; // the publication failed because a file was held open
    };
    // One listed name within a run: the file's signals around download, whose failures end here. A file
    // that arrived whole is left finishing in the background.
    void settle(const RunSnapshot &snapshot, const QString &nome);
    // Throws FileRefused for a file given up on for good, any other Failure when it was not saved.
    Downloaded download(const RunSnapshot &snapshot, const QString &nome);
    // The report of a fixed file in use, once per run, unless the run failed for another reason.
    void reportFixedInUse(std::exception_ptr &failure) const;
    // Remembers the file the lookup says waits in folder, when none of this run's waits.
    void takeUpWaiting(const QString &folder);
    // The file that waited since before this run, published now that the run put nothing newer on air.
    void publishWaitingSince(const QString &savedPath);
    PendingPublication::Publish publisher() const;

    // Syncs, names and publishes a downloaded file on the background thread while the next files download.
    void finishInBackground(const QString &nome, Downloaded downloaded);
    // The outcome of that, taken up in turn on this thread.
    void finishedInBackground(const Finished &finished);
    // bytes: what arrived whole for a saved file, else what the last try brought.
    void fileDone(const QString &nome, const FileResult &result, qint64 bytes);

    TUsuario &m_profile;
    bool m_running = false;
    bool m_publishingPending = false; // publicarPendente is waiting for a held file
    bool m_fixedInUse = false;        // during this run
    RunTrigger m_trigger = RunTrigger::Button;
    bool m_missedForAPassingCause = false;
    PendingPublication m_pending;
    FormatSettings m_format = FormatSettings::fromSystem();
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    QList<std::chrono::milliseconds> m_retryDelays{std::chrono::seconds(2), std::chrono::seconds(10)};
    std::chrono::milliseconds m_folderLockWait{std::chrono::seconds(5)};
    HeldPatience m_heldPatience;
    Publish m_publish = [](const QString &savedPath, const QString &fixedPath, const HeldPatience &patience) {
        publishCopy(savedPath, fixedPath, Publication::LinkOrCopy, patience);
    };
    std::function<QString(const QString &folder)> m_waitingLookup;
    bool m_anyFileFailed = false; // in this run
    RunRecord m_record;           // the run in progress, as far as it got
    qint64 m_received = 0;        // of the file in transfer
    // Every signal of a file goes through it, so that observers see each file whole and in order while
    // earlier files are still being finished. A few files ahead at most: each holds an open file.
    FinishingQueue m_finishing{4};
    // Between the queue, which keeps only the newest of the progress waiting their turn, and the observers.
    ProgressPacer m_progressPacer{[this](qint64 count) { emit transferProgress(count); }};
};

} // namespace quivel
