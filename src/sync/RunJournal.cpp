#include "sync/RunJournal.h"

#include "account/U_Usuario.h"
#include "sync/OnAir.h"
#include "sync/SyncRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <utility>

namespace quivel {

RunJournal::RunJournal(SyncRun &run, TUsuario &profile, const QString &journalPath, QString program,
                       QObject *parent)
    : QObject(parent), m_run(run), m_profile(profile), m_journal(journalPath), m_program(std::move(program))
{
    connect(&run, &SyncRun::runStarted, this, &RunJournal::started);
    connect(&run, &SyncRun::fileStarted, this, [this] { m_received = 0; });
    connect(&run, &SyncRun::transferProgress, this, [this](qint64 received) { m_received = received; });
    connect(&run, &SyncRun::fileFinished, this,
            [this](const QString &nome, FileOutcome outcome, const QString &reason) {
                fileFinished(nome, outcome, reason);
            });
    connect(&run, &SyncRun::fixedFilePublished, this, [this](const QString &nome) { m_published = nome; });
    connect(&run, &SyncRun::runEnded, this, &RunJournal::ended);
}

void RunJournal::started()
{
    m_record = RunRecord();
    m_record.start = m_now();
    m_record.trigger = m_run.trigger();
    m_record.program = m_program;
    // The folder the run works in, read when it starts as the run itself does: a folder saved in the
    // settings window meanwhile is the next run's.
    m_folder = m_profile.Pasta();
    m_record.folder = QDir::toNativeSeparators(m_folder);
    m_received = 0;
}

void RunJournal::fileFinished(const QString &nome, FileOutcome outcome, const QString &reason)
{
    FileRecord file;
    file.name = nome;
    file.result = outcome;
    file.reason = reason;
    // A saved file's size is what arrived whole; otherwise what the last try brought.
    const QFileInfo saved(QDir(m_folder).filePath(nome));
    file.bytes = file.result == FileOutcome::Saved && saved.isFile() ? saved.size() : m_received;
    m_record.files.append(file);
    m_received = 0;
}

void RunJournal::ended(const QString &failure)
{
    m_record.end = m_now();
    m_record.failure = failure;
    m_record.result = resultOf(failure, m_record.files);
    // Named by the publication itself: this run's, else the one the last record named.
    m_record.onAir = onAirIn(m_folder, m_published).name;
    m_published = m_record.onAir;
    append();
}

void RunJournal::recordNotBegun(RunTrigger trigger, const QDateTime &start, const QString &failure)
{
    m_record = RunRecord();
    m_record.start = start;
    m_record.end = m_now();
    m_record.trigger = trigger;
    m_record.program = m_program;
    m_record.folder = QDir::toNativeSeparators(m_profile.Pasta());
    m_record.result = RunResult::Failed;
    m_record.failure = failure;
    append();
}

void RunJournal::append()
{
    m_record.purged = std::exchange(m_purge, std::nullopt);
    QString error, notRotated;
    if (!m_journal.append(m_record, &error, &notRotated) && !m_unwritableSaid) {
        m_unwritableSaid = true;
        emit journalUnwritable(
            QCoreApplication::translate("RunJournal", "The run could not be recorded in %1: %2")
                .arg(QDir::toNativeSeparators(m_journal.path()), error));
    } else if (!notRotated.isEmpty() && !m_notRotatedSaid) {
        // Said once, like an unwritable journal: the journal grows past its size until it is put right.
        m_notRotatedSaid = true;
        emit journalUnwritable(
            QCoreApplication::translate("RunJournal", "The journal %1 is full and cannot be turned over: %2")
                .arg(QDir::toNativeSeparators(m_journal.path()), notRotated));
    }
    emit recorded(m_record);
}

} // namespace quivel
