#include "sync/RunJournal.h"

#include "account/U_Usuario.h"
#include "sync/OnAir.h"
#include "sync/SyncRun.h"

#include <QCoreApplication>
#include <QDir>
#include <utility>

namespace quivel {

RunJournal::RunJournal(SyncRun &run, TUsuario &profile, const QString &journalPath, QString program,
                       QObject *parent)
    : QObject(parent), m_profile(profile), m_journal(journalPath), m_program(std::move(program))
{
    connect(&run, &SyncRun::runEnded, this, &RunJournal::ended);
    // The minute's check publishes outside runs: the next record that publishes nothing names that one.
    connect(&run, &SyncRun::fixedFilePublished, this, [this](const QString &nome) { m_published = nome; });
}

void RunJournal::ended(RunRecord record)
{
    // A run that published nothing leaves on air what was there: the last name known, while the folder
    // still holds it.
    if (record.onAir.isEmpty())
        record.onAir = onAirIn(QDir::fromNativeSeparators(record.folder), m_published).name;
    m_published = record.onAir;
    append(std::move(record));
}

void RunJournal::recordNotBegun(RunTrigger trigger, const QDateTime &start, const QString &failure)
{
    RunRecord record;
    record.start = start;
    record.end = m_now();
    record.trigger = trigger;
    record.folder = QDir::toNativeSeparators(m_profile.Pasta());
    record.result = RunResult::Failed;
    record.failure = failure;
    append(std::move(record));
}

void RunJournal::append(RunRecord record)
{
    record.program = m_program;
    record.purged = std::exchange(m_purge, std::nullopt);
    QString error, notRotated;
    if (!m_journal.append(record, &error, &notRotated) && !m_unwritableSaid) {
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
    emit recorded(record);
}

} // namespace quivel
