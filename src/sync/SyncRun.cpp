#include "sync/SyncRun.h"

#include "account/U_Usuario.h"
#include "base/BoundedText.h"
#include "base/FailureMessage.h"
#include "base/ProductTexts.h"
#include "base/RetryWait.h"
#include "net/Session.h"
#include "net/WaitingGet.h"
#include "sync/AudioSink.h"
#include "sync/FileLink.h"
#include "sync/FileNames.h"
#include "sync/FileRefused.h"
#include "sync/FolderLock.h"
#include "sync/ListStamp.h"
#include "sync/ResumedTransfer.h"
#include "sync/SafeSave.h"
#include "sync/Writeback.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStorageInfo>
#include <exception>
#include <utility>

namespace quivel {

FolderMissing::FolderMissing() : Failure(folderMissingText()) {}

FolderBusy::FolderBusy(const QString &folder, const QString &holder)
    : Failure(holder.isEmpty()
                  ? QCoreApplication::translate(
                        "SyncRun", "Another synchronisation is already running in the folder %1. "
                                   "Wait for it to end, then try again.")
                        .arg(folder)
                  : QCoreApplication::translate(
                        "SyncRun", "Another synchronisation (%2) is already running in the folder "
                                   "%1. Wait for it to end, then try again.")
                        .arg(folder, holder))
{
}

PublishedFileInUse::PublishedFileInUse()
    : Failure(QCoreApplication::translate("SyncRun",
                                          "Another program is using DORVENTILA.MP3. The new audio was saved "
                                          "and will be published as soon as the file is released."))
{
}

namespace {

bool folderUsable(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

// A refusal for good: asking again tomorrow gets the same answer.
bool refusedForGood(const http::HttpFailure &failure)
{
    const int status = failure.status();
    return failure.kind() == http::HttpFailure::Kind::Status && status >= 400 && status <= 499 &&
           status != 408 && status != 429;
}

bool passes(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const http::HttpFailure &f) {
        return f.isTransient();
    } catch (...) {
        return false;
    }
}

// Why a file could not be saved; a full disk is said as such, with the folder where space is wanted.
QString saveFailure(const QString &path, const QFileDevice &file)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    constexpr qint64 almostNothing = 1024 * 1024;
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < almostNothing)
        return QCoreApplication::translate("SyncRun",
                                           "could not save %1: the disk is full (%2). Free some space "
                                           "in the folder %3; the file is fetched again at the next run.")
            .arg(QDir::toNativeSeparators(path), file.errorString(), folder);
    return QCoreApplication::translate("SyncRun", "could not save %1: %2")
        .arg(QDir::toNativeSeparators(path), file.errorString());
}

// The requests of the listed files, in list order; a name refused without a request has none.
QList<http::Address> plannedRequests(const RunSnapshot &snapshot, const QStringList &names)
{
    QList<http::Address> requests;
    for (const QString &name : names) {
        try {
            checkSafeName(name);
        } catch (const FileRefused &) {
            continue;
        }
        requests.append(snapshot.service.audioUrl(name));
    }
    return requests;
}

} // namespace

SyncRun::SyncRun(TUsuario &profile, QObject *parent) : QObject(parent), m_profile(profile) {}

SyncRun::~SyncRun() = default;

void SyncRun::Sincronizar(RunTrigger trigger)
{
    // A run would publish its files while the waiting one may still be published under it.
    if (m_running || m_publishingPending)
        return;
    m_running = true;
    m_trigger = trigger;
    m_fixedInUse = false;
    m_missedForAPassingCause = false;
    // What the other program saved in cfg.ini since (a folder, an account) is this run's, and its
    // observers', who read the profile when it starts.
    m_profile.reloadSaved();
    m_profile.fillEmptyStamp();
    // Every wait below runs the event loop, and the settings window may save another folder in it.
    const RunSnapshot snapshot = RunSnapshot::take(m_profile, m_format);
    m_record = RunRecord();
    m_record.start = m_now();
    m_record.trigger = trigger;
    m_record.folder = QDir::toNativeSeparators(snapshot.folder);
    m_received = 0;
    emit runningChanged(true);
    emit runStarted(snapshot);

    std::exception_ptr failure;
    try {
        if (!folderUsable(snapshot.folder))
            throw FolderMissing(); // nothing asked, so neither the stamp nor cfg.ini changes

        // Two runs on one folder would publish over each other; the second asks nothing and changes
        // nothing. A folder where no lock can be made cannot take the files either: the run goes on and
        // its saves fail as they would anyway.
        FolderLock lock(snapshot.folder);
        const FolderLock::Result locked = lock.take(m_folderLockWait);
        if (locked == FolderLock::Result::Busy)
            throw FolderBusy(snapshot.folder, lock.holder() ? lock.holder()->describe() : QString());
        if (locked == FolderLock::Result::Taken)
            removeStaleTemporaries(snapshot.folder);
        // A file saved earlier that still waits goes on air at the end, unless the run puts a newer one.
        takeUpWaiting(snapshot.folder);
        const QString waitingBefore = m_pending.savedPath();

        bool everyFileSettled = false;
        QDateTime stamp;
        m_anyFileFailed = false;
        try {
            const QDateTime askedAt = m_now();
            const AudioList listed =
                snapshot.service.listAudios(snapshot.email, snapshot.password, snapshot.since);
            // What the service publishes from now on is for the next run's list.
            stamp = listStamp(askedAt, m_now(), listed.serviceClock);
            // The server prepares each file while the one before is still arriving: on many small files,
            // waiting for each answer would be a third of a run on a line tens of milliseconds away.
            http::Session &session = snapshot.service.session();
            session.planRequests(plannedRequests(snapshot, listed.names));
            const auto planEnds = qScopeGuard([&session] { session.planRequests({}); });
            for (const QString &nome : listed.names)
                settle(snapshot, nome);
            // The stamp covers only files that are on disk under their names.
            m_finishing.takeAll();
            everyFileSettled = !m_anyFileFailed;
        } catch (...) {
            m_finishing.takeAll();
            failure = std::current_exception();
        }
        if (!waitingBefore.isEmpty())
            publishWaitingSince(waitingBefore);
        emit filesSettled(snapshot.folder);
        // A missed file is asked for again at the next run because the stamp stays where it was.
        if (everyFileSettled)
            m_profile.setUltimaData(snapshot.format.dateTimeText(stamp));
        try {
            m_profile.SalvarArquivoIni();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
            else
                failure = std::make_exception_ptr(Failure(failureMessage(failure) + QLatin1Char('\n') +
                                                          failureMessage(std::current_exception())));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A file kept off the air by a held DORVENTILA.MP3 was saved: it is nothing missed, and no failure of
    // the run, only news that the run's end tells once.
    if (failure && passes(failure))
        m_missedForAPassingCause = true;

    m_running = false;
    emit runningChanged(false);
    m_record.end = m_now();
    // What observers show, record and print is bounded: a failure may quote what the service sent.
    m_record.failure = failure ? boundedLines(failureMessage(failure)) : QString();
    m_record.result = resultOf(m_record.failure, m_record.files);
    emit runEnded(m_record);
    reportFixedInUse(failure);
    if (failure)
        std::rethrow_exception(failure);
}

void SyncRun::settle(const RunSnapshot &snapshot, const QString &nome)
{
    m_finishing.announce([this, nome] {
        m_received = 0;
        emit fileStarted(cutToLength(nome));
    });
    FileResult result;
    Downloaded downloaded;
    try {
        downloaded = download(snapshot, nome);
    } catch (const FileRefused &refused) {
        result = {FileOutcome::Refused, refused.message()};
    } catch (...) {
        result = {FileOutcome::Failed, failureMessage(std::current_exception())};
    }
    if (downloaded.file)
        finishInBackground(nome, std::move(downloaded));
    else
        m_finishing.announce([this, nome, result] { fileDone(nome, result, m_received); });
}

void SyncRun::fileDone(const QString &nome, const FileResult &result, qint64 bytes)
{
    if (result.outcome == FileOutcome::Failed)
        m_anyFileFailed = true;
    // Each observer shows a name its own way (escaped, quoted); its length is bounded for all of them.
    FileRecord file;
    file.name = cutToLength(nome);
    file.result = result.outcome;
    file.reason = boundedLines(result.reason);
    file.bytes = bytes;
    file.awaitsRelease = result.awaitsRelease;
    m_record.files.append(file);
    emit fileFinished(file.name, file.result, file.reason);
}

// The disk work of a file (its sync, its name, the fixed file's new name) overlaps the next files' requests
// and transfers; what a crash can leave is unchanged: a file takes its name only once synced, and
// DORVENTILA.MP3 only ever names a file that has.
void SyncRun::finishInBackground(const QString &nome, Downloaded downloaded)
{
    auto file = std::make_shared<std::unique_ptr<QSaveFile>>(std::move(downloaded.file));
    m_finishing.post(
        [this, nome, file, path = downloaded.path, fixedPath = downloaded.fixedPath, bytes = downloaded.bytes,
         publish = m_publish, patience = m_heldPatience] {
            // Whatever goes wrong here is this file's failure, taken up in its turn: the run goes on.
            Finished finished{nome, path, fixedPath, bytes, {}, {}, false};
            try {
                QSaveFile &saveFile = **file;
                if (!saveFile.commit()) {
                    finished.saveFailure = saveFailure(path, saveFile);
                } else {
                    // A scanner that opened the file just written lets it go within the patience; a
                    // playout system does not.
                    try {
                        publish(path, fixedPath, patience);
                    } catch (const FileHeld &held) {
                        finished.publishFailure = held.message();
                        finished.publishHeld = true;
                    } catch (...) {
                        finished.publishFailure = failureMessage(std::current_exception());
                    }
                }
            } catch (...) {
                finished.saveFailure = failureMessage(std::current_exception());
            }
            file->reset();
            return FinishingQueue::Outcome([this, finished] { finishedInBackground(finished); });
        },
        [file] { startWriteback(**file); },
        // What escaped the work above (memory ran out) is still this file's failure, not the run's.
        [this, nome, path = downloaded.path, fixedPath = downloaded.fixedPath,
         bytes = downloaded.bytes](std::exception_ptr thrown) {
            finishedInBackground({nome, path, fixedPath, bytes, failureMessage(thrown), {}, false});
        });
}

void SyncRun::finishedInBackground(const Finished &finished)
{
    FileResult result;
    if (!finished.saveFailure.isEmpty()) {
        result = {FileOutcome::Failed, finished.saveFailure};
    } else if (!finished.publishFailure.isEmpty()) {
        // The saved file stays; the minute's check publishes it without downloading it again.
        m_pending.remember(finished.path, finished.fixedPath);
        // Held open: the file is saved and goes on air at the release, so it neither holds the stamp back
        // nor counts as failed. Any other refusal (a folder in the fixed name's place) is the file's failure
        // until the publication succeeds, and the next run asks for it again.
        if (finished.publishHeld || fileInUse(finished.fixedPath)) {
            m_fixedInUse = true;
            // Only the newest saved file waits; an earlier one of this run will not go on air.
            for (FileRecord &earlier : m_record.files)
                earlier.awaitsRelease = false;
            result = {FileOutcome::Saved, finished.publishFailure, true};
        } else {
            result = {FileOutcome::Failed, finished.publishFailure};
        }
    } else {
        m_pending.forget(); // a newer file is on air
        m_record.onAir = cutToLength(finished.nome);
        emit fixedFilePublished(m_record.onAir);
    }
    fileDone(finished.nome, result, finished.bytes);
}

SyncRun::Downloaded SyncRun::download(const RunSnapshot &snapshot, const QString &nome)
{
    checkSafeName(nome);
    // The folder may have been removed since the run began; it is never made again.
    if (!folderUsable(snapshot.folder))
        throw FolderMissing();
    const QDir folder(snapshot.folder);
    const QString path = folder.filePath(nome);
    const QUrl url = snapshot.service.audioUrl(nome);

    http::TransferObserver observer;
    observer.begin = [this](qint64 total) {
        m_finishing.announce([this, total] {
            m_progressPacer.begin(total > 0 ? total : -1);
            emit transferBegin(total > 0 ? total : -1);
        });
    };
    observer.progress = [this](qint64 count) {
        m_finishing.announce(
            [this, count] {
                m_received = count;
                m_progressPacer.report(count);
            },
            true);
    };
    observer.end = [this] {
        m_finishing.announce([this] {
            m_progressPacer.end();
            emit transferEnd();
        });
    };

    // The file stays open across the tries, so a try after a cut can continue it. A throw leaves it
    // uncommitted, and it is then discarded.
    auto saveFile = std::make_unique<QSaveFile>(path);
    QSaveFile &file = *saveFile;
    openReplacing(file);
    AudioSink sink(file);
    ResumedTransfer transfer(snapshot.service.session(), url, sink, observer, snapshot.service.timeouts());
    qsizetype retries = 0;
    for (;;) {
        const qint64 keptBefore = transfer.kept();
        http::Response response;
        try {
            response = transfer.fetch();
        } catch (const http::HttpFailure &failure) {
            // What was written stays for the next try.
            if (sink.refusedAsNotAudio())
                throw FileRefused(QCoreApplication::translate("SyncRun", "the answer is not audio"));
            if (refusedForGood(failure))
                throw FileRefused(failure.message());
            // A try that moved the file forward renews the tries: on a link that drops every few
            // minutes a large file still arrives, piece by piece.
            if (transfer.kept() > keptBefore)
                retries = 0;
            if (!failure.isTransient())
                throw;
            if (retries >= m_retryDelays.size()) {
                m_missedForAPassingCause = true;
                throw;
            }
            if (!waitUnlessQuitting(m_retryDelays.at(retries++)))
                throw;
            continue;
        }

        if (isTextContentType(response.contentType)) {
            file.cancelWriting();
            throw FileRefused(QCoreApplication::translate("SyncRun", "the answer is text (%1), not audio")
                                  .arg(QString::fromLatin1(response.contentType)));
        }
        if (sink.head() != AudioHead::Audio) {
            file.cancelWriting();
            throw FileRefused(response.bytes == 0
                                  ? QCoreApplication::translate("SyncRun", "the answer is empty")
                                  : QCoreApplication::translate("SyncRun", "the answer is not audio"));
        }
        // Every byte must be out of Qt's buffer before the commit (which then syncs the file to disk):
        // on a full disk the old file stays as it was.
        if (!file.flush()) {
            const QString why = saveFailure(path, file);
            file.cancelWriting();
            throw Failure(why);
        }
        break;
    }
    const qint64 bytes = file.size();
    return {std::move(saveFile), path, folder.filePath(QLatin1String(publishedFileName)), bytes};
}

void SyncRun::reportFixedInUse(std::exception_ptr &failure) const
{
    if (m_fixedInUse && !failure)
        failure = std::make_exception_ptr(PublishedFileInUse());
}

PendingPublication::Publish SyncRun::publisher() const
{
    return
        [publish = m_publish, patience = m_heldPatience](const QString &savedPath, const QString &fixedPath) {
            publish(savedPath, fixedPath, patience);
        };
}

void SyncRun::takeUpWaiting(const QString &folder)
{
    if (m_pending.isPending() || !m_waitingLookup || folder.isEmpty())
        return;
    const QString name = m_waitingLookup(folder);
    if (name.isEmpty())
        return;
    const QDir dir(folder);
    m_pending.remember(dir.filePath(name), dir.filePath(QLatin1String(publishedFileName)));
}

void SyncRun::publishWaitingSince(const QString &savedPath)
{
    // A newer file of this run is on air or waits in its place.
    if (m_pending.savedPath() != savedPath)
        return;
    const QString nome = m_pending.savedName();
    bool held = false;
    const PendingPublication::Publish publish = publisher();
    const auto result =
        m_pending.publish(m_now().toLocalTime().date(), [&](const QString &saved, const QString &fixed) {
            try {
                publish(saved, fixed);
            } catch (const FileHeld &) {
                held = true;
                throw;
            }
        });
    if (result == PendingPublication::Result::Published) {
        m_record.onAir = cutToLength(nome);
        emit fixedFilePublished(m_record.onAir);
    } else if (result == PendingPublication::Result::StillHeld &&
               (held || fileInUse(m_pending.fixedPath()))) {
        m_fixedInUse = true; // the run tells it once, as for its own files
    }
}

PendingPublication::Result SyncRun::publicarPendente(const QDate &today)
{
    // A run in progress publishes its own files; a tick inside this one's wait finds it still held.
    if (m_running || m_publishingPending)
        return PendingPublication::Result::StillHeld;
    takeUpWaiting(m_profile.Pasta());
    m_publishingPending = true;
    const auto done = qScopeGuard([this] { m_publishingPending = false; });
    const QString nome = m_pending.savedName();
    const PendingPublication::Result result = m_pending.publish(today, publisher());
    if (result == PendingPublication::Result::Published)
        emit fixedFilePublished(nome);
    return result;
}

} // namespace quivel
