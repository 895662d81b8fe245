#include "sync/SyncRun.h"

#include "account/U_Usuario.h"
#include "base/FailureMessage.h"
#include "net/WaitingGet.h"
#include "sync/AudioSink.h"
#include "sync/FileLink.h"
#include "sync/FileNames.h"
#include "sync/FolderLock.h"
#include "sync/ResumedTransfer.h"
#include "sync/RetryWait.h"
#include "sync/SafeSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <exception>

namespace quivel {

FolderMissing::FolderMissing() : Failure(QStringLiteral("A Pasta não configurada ou não existe mais.")) {}

FolderBusy::FolderBusy(const QString &pasta)
    : Failure(QCoreApplication::translate("SyncRun",
                                          "Another synchronisation is already running in the folder %1. "
                                          "Wait for it to end, then try again.")
                  .arg(pasta))
{
}

PublishedFileInUse::PublishedFileInUse()
    : Failure(QCoreApplication::translate("SyncRun",
                                          "Another program is using DORVENTILA.MP3. The new audio was saved "
                                          "and will be published as soon as the file is released."))
{
}

namespace {

bool folderUsable(const QString &pasta)
{
    return !pasta.isEmpty() && QFileInfo(pasta).isDir();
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
    } catch (const PublishedFileInUse &) {
        return true;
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

} // namespace

SyncRun::SyncRun(TUsuario &perfil, QObject *parent) : QObject(parent), m_perfil(perfil) {}

SyncRun::~SyncRun() = default;

void SyncRun::Sincronizar()
{
    if (m_running)
        return;
    m_running = true;
    m_fixedInUse = false;
    m_missedForAPassingCause = false;
    emit runningChanged(true);
    emit runStarted();

    std::exception_ptr failure;
    try {
        if (!folderUsable(m_perfil.Pasta()))
            throw FolderMissing(); // nothing asked, so neither the stamp nor cfg.ini changes

        // Two runs on one folder would publish over each other; the second asks nothing and changes
        // nothing. A folder where no lock can be made cannot take the files either: the run goes on and
        // its saves fail as they would anyway.
        FolderLock lock(m_perfil.Pasta());
        const FolderLock::Result locked = lock.take(m_folderLockWait);
        if (locked == FolderLock::Result::Busy)
            throw FolderBusy(m_perfil.Pasta());
        if (locked == FolderLock::Result::Taken)
            removeStaleTemporaries(m_perfil.Pasta());

        bool everyFileSettled = false;
        try {
            const QStringList nomes = m_perfil.getAudios();
            everyFileSettled = true;
            for (const QString &nome : nomes) {
                if (BaixarAudio(nome) == FileOutcome::Failed)
                    everyFileSettled = false;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // A missed file is asked for again at the next run because the stamp stays where it was.
        if (everyFileSettled)
            m_perfil.setUltimaData(m_format.dateTimeText(m_now()));
        try {
            m_perfil.SalvarArquivoIni();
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
    reportFixedInUse(failure);
    if (m_fixedInUse || (failure && passes(failure)))
        m_missedForAPassingCause = true;

    m_running = false;
    emit runningChanged(false);
    emit runFinished();
    if (failure) {
        emit runFailed(failureMessage(failure));
        std::rethrow_exception(failure);
    }
}

FileOutcome SyncRun::BaixarAudio(const QString &nome, QString *reason)
{
    QString why;
    FileOutcome outcome = FileOutcome::Failed;
    emit fileStarted(nome);
    try {
        outcome = download(nome, &why);
    } catch (...) {
        outcome = FileOutcome::Failed;
        why = failureMessage(std::current_exception());
    }
    if (reason)
        *reason = why;
    emit fileFinished(nome, outcome, why);
    return outcome;
}

FileOutcome SyncRun::download(const QString &nome, QString *reason)
{
    if (const QString unsafe = unsafeNameReason(nome); !unsafe.isEmpty()) {
        *reason = unsafe;
        return FileOutcome::Refused;
    }
    // Read for every file: the settings window may point elsewhere while a run goes on. A file and its
    // publication stay together in the folder its download began in.
    const QString pasta = m_perfil.Pasta();
    if (!folderUsable(pasta)) {
        *reason = FolderMissing().message();
        return FileOutcome::Failed;
    }
    const QDir folder(pasta);
    const QString path = folder.filePath(nome);
    const QUrl url = m_perfil.urlAudio(nome);

    http::TransferObserver observer;
    observer.begin = [this](qint64 total) { emit transferBegin(total > 0 ? total : -1); };
    observer.progress = [this](qint64 count) { emit transferProgress(count); };
    observer.end = [this] { emit transferEnd(); };

    // The file stays open across the tries, so a try after a cut can continue it.
    QSaveFile file(path);
    if (!openReplacing(file, reason))
        return FileOutcome::Failed;
    AudioSink sink(file);
    ResumedTransfer transfer(url, sink, observer, m_perfil.timeouts());
    qsizetype retries = 0;
    for (;;) {
        const qint64 keptBefore = transfer.kept();
        http::Response response;
        try {
            response = transfer.fetch();
        } catch (const http::HttpFailure &failure) {
            // What was written stays for the next try; the file is discarded when a return leaves it
            // uncommitted.
            if (sink.refusedAsNotAudio()) {
                *reason = QCoreApplication::translate("SyncRun", "the answer is not audio");
                return FileOutcome::Refused;
            }
            *reason = failure.message();
            if (refusedForGood(failure))
                return FileOutcome::Refused;
            // A try that moved the file forward renews the tries: on a link that drops every few
            // minutes a large file still arrives, piece by piece.
            if (transfer.kept() > keptBefore)
                retries = 0;
            if (!failure.isTransient())
                return FileOutcome::Failed;
            if (retries >= m_retryDelays.size()) {
                m_missedForAPassingCause = true;
                return FileOutcome::Failed;
            }
            if (!waitUnlessQuitting(m_retryDelays.at(retries++)))
                return FileOutcome::Failed;
            continue;
        }

        if (isTextContentType(response.contentType)) {
            file.cancelWriting();
            *reason = QCoreApplication::translate("SyncRun", "the answer is text (%1), not audio")
                          .arg(QString::fromLatin1(response.contentType));
            return FileOutcome::Refused;
        }
        if (sink.head() != AudioHead::Audio) {
            file.cancelWriting();
            *reason = response.bytes == 0 ? QCoreApplication::translate("SyncRun", "the answer is empty")
                                          : QCoreApplication::translate("SyncRun", "the answer is not audio");
            return FileOutcome::Refused;
        }
        // Every byte must be out of Qt's buffer before the commit (which then syncs the file to disk):
        // on a full disk the old file stays as it was.
        if (!file.flush()) {
            *reason = saveFailure(path, file);
            file.cancelWriting();
            return FileOutcome::Failed;
        }
        if (!file.commit()) {
            *reason = saveFailure(path, file);
            return FileOutcome::Failed;
        }
        break;
    }

    *reason = publishSaved(path, folder.filePath(QLatin1String(publishedFileName)));
    return reason->isEmpty() ? FileOutcome::Saved : FileOutcome::Failed;
}

QString SyncRun::publishSaved(const QString &savedPath, const QString &fixedPath)
{
    const QString failure = publishCopy(savedPath, fixedPath);
    if (failure.isEmpty()) {
        m_pending.forget(); // a newer file is on air
        emit fixedFilePublished();
        return {};
    }
    // The saved file stays; the minute's check publishes it without downloading it again.
    m_pending.remember(savedPath, fixedPath);
    if (fileInUse(fixedPath))
        m_fixedInUse = true;
    return failure;
}

void SyncRun::reportFixedInUse(std::exception_ptr &failure) const
{
    if (m_fixedInUse && !failure)
        failure = std::make_exception_ptr(PublishedFileInUse());
}

PendingPublication::Result SyncRun::publicarPendente(const QDate &today)
{
    // A run in progress publishes its own files.
    if (m_running)
        return PendingPublication::Result::StillHeld;
    const PendingPublication::Result result = m_pending.publish(today);
    if (result == PendingPublication::Result::Published)
        emit fixedFilePublished();
    return result;
}

} // namespace quivel
