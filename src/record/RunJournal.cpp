#include "record/RunJournal.h"

#include "record/OnAir.h"

#include <QCoreApplication>
#include <QDir>
#include <utility>

namespace quivel {

RunJournal::RunJournal(const QString &journalPath, QString program, QObject *parent)
    : QObject(parent), m_journal(journalPath), m_program(std::move(program))
{
}

void RunJournal::recordRun(RunRecord record)
{
    // A run that published nothing leaves on air what was there: the last name known, while the folder
    // still holds it.
    if (record.onAir.isEmpty())
        record.onAir = onAirIn(QDir::fromNativeSeparators(record.folder), m_published).name;
    m_published = record.onAir;
    append(std::move(record));
}

void RunJournal::recordNotBegun(RunTrigger trigger, const QDateTime &start, const QString &folder,
                                const QString &failure)
{
    RunRecord record;
    record.start = start;
    record.end = m_now();
    record.trigger = trigger;
    record.folder = QDir::toNativeSeparators(folder);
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
