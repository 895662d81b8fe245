/*
 * Keeps the run journal for one program and reports through signals. Each record is stamped with
 * the program and any pending purge, appended through Journal, and announced by recorded. The
 * object remembers the last published name, so a run that published nothing can still record what
 * is on air. records() rereads both journal files only when their sizes or modification times
 * change; awaitingRelease and notePublished use that cached list. Write problems are reported at
 * most once per kind for the object's life.
 */
#include "record/RunJournal.h"

#include "record/OnAir.h"
#include "record/RunState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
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
    // Set after every run, even to empty when onAirIn found no match, so the next run looks for
    // this name.
    m_published = record.onAir;
    append(std::move(record));
}

void RunJournal::recordNotBegun(RunTrigger trigger, const QDateTime &start, const QString &folder,
                                const QString &failure)
{
    RunRecord record;
    record.start = start;
    // A run that never began still gets a Failed record; its end is when it is recorded.
    record.end = m_now();
    record.trigger = trigger;
    record.folder = QDir::toNativeSeparators(folder);
    record.result = RunResult::Failed;
    record.failure = failure;
    append(std::move(record));
}

void RunJournal::notePublished(const QString &nome)
{
    // Remembered even when no record waits for it, so the next recordRun starts from it.
    m_published = nome;
    // The record that saved it is the newest one where it waits; the note names that record's folder.
    const QList<RunRecord> &known = records();
    for (auto it = known.crbegin(); it != known.crend(); ++it) {
        const bool waits = std::any_of(it->files.cbegin(), it->files.cend(), [&nome](const FileRecord &file) {
            return file.awaitsRelease && file.name == nome;
        });
        if (!waits)
            continue;
        // Only the newest waiting record is noted; the loop returns after the first one.
        const PublicationNote note{m_now(), it->folder, nome, m_program};
        QString error, notRotated;
        const bool written = m_journal.append(note, &error, &notRotated);
        tellWriteProblems(written, error, notRotated);
        emit publicationNoted(nome);
        return;
    }
}

QString RunJournal::awaitingRelease(const QString &folder) const
{
    return quivel::awaitingRelease(records(), folder);
}

const QList<RunRecord> &RunJournal::records() const
{
    QString stamp;
    // The stamp holds size and millisecond time for each file, or "-" when missing, e.g.
    // "120@5000;-;". An append or a rotation by any process changes it.
    for (const QString &path : {m_journal.olderPath(), m_journal.path()}) {
        const QFileInfo file(path);
        stamp += file.exists()
                     ? QStringLiteral("%1@%2;").arg(file.size()).arg(file.lastModified().toMSecsSinceEpoch())
                     : QStringLiteral("-;");
    }
    if (stamp != m_readStamp) {
        m_records = m_journal.read();
        m_readStamp = stamp;
    }
    return m_records;
}

void RunJournal::append(RunRecord record)
{
    record.program = m_program;
    // The pending purge goes into this record only and is cleared; the next record carries none
    // unless one is set again.
    record.purged = std::exchange(m_purge, std::nullopt);
    QString error, notRotated;
    const bool written = m_journal.append(record, &error, &notRotated);
    tellWriteProblems(written, error, notRotated);
    // Emitted whether or not the write succeeded.
    emit recorded(record);
}

void RunJournal::tellWriteProblems(bool written, const QString &error, const QString &notRotated)
{
    // A failed write is said once. After that, later failures fall through and can still report a
    // rotation problem once.
    if (!written && !m_unwritableSaid) {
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
}

} // namespace quivel
