#pragma once

#include "record/Journal.h"
#include "record/RunRecord.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace quivel {

// Appends the record each run ends with to the journal, stamped with who ran it and the purge before it. A
// journal that cannot be written costs the record only: the run goes on as if there were none, and
// journalUnwritable is emitted once.
class RunJournal : public QObject {
    Q_OBJECT
public:
    // program names who ran ("QuivelPR", "quivel-sync"). It hears of runs through journalRuns
    // (sync/JournalRuns.h).
    RunJournal(const QString &journalPath, QString program, QObject *parent = nullptr);

    const Journal &journal() const { return m_journal; }
    // Appends the record a run ended with. A run that published nothing is recorded with what was on air
    // before, while the folder still holds it.
    void recordRun(quivel::RunRecord record);
    // DORVENTILA.MP3 was published (by a run, or by the minute's check outside one): the file on air from
    // now on. A file that a record says waits for its release is noted as on air in the journal.
    void notePublished(const QString &nome);
    // The saved file of folder that waits for DORVENTILA.MP3 to be released, as the journal and the folder
    // say (RunState's awaitingRelease); empty when none. Read again only when the journal changed.
    QString awaitingRelease(const QString &folder) const;
    // A run that could not begin, its sign-in having failed: recorded as failed, without files, so that
    // whoever reads the journal sees the day's tries fail, not the last good run. folder: the profile's.
    void recordNotBegun(RunTrigger trigger, const QDateTime &start, const QString &folder,
                        const QString &failure);
    // A purge of the folder, recorded with the next record: the run that follows it.
    void notePurge(const quivel::PurgeRecord &purge) { m_purge = purge; }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

signals:
    // The record just appended (or that could not be).
    void recorded(const quivel::RunRecord &record);
    // A file that waited for DORVENTILA.MP3 to be released is on air, and the journal says so (or could not).
    void publicationNoted(const QString &nome);
    // Once per RunJournal: the journal could not be written, and why.
    void journalUnwritable(const QString &message);

private:
    void append(RunRecord record);
    // Says once that the journal could not be written, or turned over.
    void tellWriteProblems(bool written, const QString &error, const QString &notRotated);
    // The journal's records, read again when its files changed since the last read.
    const QList<RunRecord> &records() const;

    Journal m_journal;
    QString m_program;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    QString m_published; // the saved file DORVENTILA.MP3 was last published from, as far as known
    std::optional<PurgeRecord> m_purge; // noted, not recorded yet
    bool m_unwritableSaid = false;
    bool m_notRotatedSaid = false;
    mutable QList<RunRecord> m_records;
    mutable QString m_readStamp; // the journal's files' sizes and times when m_records was read
};

} // namespace quivel
