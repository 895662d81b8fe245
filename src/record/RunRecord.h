#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace quivel {

// What started a run.
enum class RunTrigger {
    Daily,     // the daily time
    Startup,   // the catch-up check after start: the daily time passed while the program was not running
    Check,     // the minute's check: no audio of today in the folder
    Retry,     // the schedule trying again after a run that failed for a passing cause
    Button,    // "Sincronizar Agora"
    Companion, // quivel-sync sync
};

// How a run ended: every listed file saved, some not saved (failed or refused), or the run itself failed.
enum class RunResult { Ok, Partial, Failed };

// How one listed file ended. Refused means refused for good (an unsafe name, a body that is not audio,
// a 4xx other than 408 and 429): it does not hold the stamp back.
enum class FileOutcome { Saved, Failed, Refused };

struct FileRecord {
    QString name;
    qint64 bytes = 0;
    FileOutcome result = FileOutcome::Saved;
    QString reason; // why it was not saved; for a saved file that waits, why it did not go on air
    // Saved, but not on air yet: another program held DORVENTILA.MP3 open, and the file goes on air once it
    // is released (the minute's check publishes it). Only the newest saved file of a folder waits: a later
    // saved file, or the publication itself, ends the wait.
    bool awaitsRelease = false;
    // When a file that waited went on air; invalid for any other file.
    QDateTime publishedAt{};
};

// The purge of the folder that came before a run: when, how many audio files went, and the day they were
// of (the day of the fixed file that was purged).
struct PurgeRecord {
    QDateTime at;
    int files = 0;
    QDate day;
};

// One run as the journal keeps it. Nothing secret: no password, no scrambled ID, no request query.
struct RunRecord {
    QDateTime start;
    QDateTime end;
    RunTrigger trigger = RunTrigger::Button;
    QString program; // "QuivelPR" or "quivel-sync"
    QString folder;
    RunResult result = RunResult::Ok;
    QString failure;
    QList<FileRecord> files;
    QString onAir; // the file DORVENTILA.MP3 is a copy of afterwards; empty when none or unknown
    std::optional<PurgeRecord> purged; // the purge since the record before, if any
    // How many runs that ended alike this record stands for: from the first one's start to the last one's
    // end. A station without its service fails the same way every minute; one record says it once.
    int repeats = 1;

    int savedCount() const;
    // Ended as earlier did, saving nothing, and nothing happened between them that the record tells
    // (no purge): the two are one line of the history.
    bool repeatsFailureOf(const RunRecord &earlier) const;
    // One JSON object, no line break inside, keys in English; times are ISO 8601 local time with offset.
    QByteArray toJsonLine() const;
    // nullopt for a line that is not a whole record (a line torn by a power cut, a stranger's text).
    static std::optional<RunRecord> fromJsonLine(const QByteArray &line);
};

// A saved file that waited for DORVENTILA.MP3 to be released, published outside a run: a line of its own
// in the journal, which readers apply to the record that saved the file. Readers from before it skip the
// line as they skip a torn one.
struct PublicationNote {
    QDateTime at;
    QString folder; // as the record that saved the file names it
    QString name;
    QString program;

    QByteArray toJsonLine() const;
    static std::optional<PublicationNote> fromJsonLine(const QByteArray &line);
};

// Appends record to records, folded into the last one when it repeats that one's failure. A record that
// saved a file ends the wait of the files of its folder that earlier records say wait: a newer file took
// their place.
void appendFolding(QList<RunRecord> &records, const RunRecord &record);

// The note applied to the records: the file it names, which waited in its folder, is on air since the
// note's moment, and the record that saved it says so. False when no record has that file waiting.
bool applyPublication(QList<RunRecord> &records, const PublicationNote &note);

// The saved file of folder that the records say waits for DORVENTILA.MP3 to be released; empty when none.
// Whether the folder still agrees is RunState's awaitingRelease to say.
QString recordedAsAwaitingRelease(const QList<RunRecord> &records, const QString &folder);

// The same folder, however its separators or (on Windows) its letters' case are written.
bool sameFolder(const QString &a, const QString &b);

// The result a run's end and its files make.
RunResult resultOf(const QString &failure, const QList<FileRecord> &files);

QString triggerKey(RunTrigger trigger);
QString resultKey(RunResult result);
QString fileOutcomeKey(FileOutcome result);

// What the operator reads: "horário diário", "início", "verificação", "Sincronizar Agora", "quivel-sync";
// "ok", "com falhas", "falhou"; "salvo", "recusado", "falhou".
QString triggerText(RunTrigger trigger);
QString resultText(RunResult result);
QString fileOutcomeText(FileOutcome result);

// For a saved file whose publication waited: that it waits for DORVENTILA.MP3 to be released, or since when
// it is on air; empty for any other file.
QString publicationText(const FileRecord &file);

// Why a file was not saved, as the reader's language says it. A raw HTTP status line (what the service
// answered, the same in every language) is said by what it means, the line kept in brackets; any other
// reason is shown as it was recorded.
QString reasonText(const QString &reason);

// The time with its offset from UTC, e.g. "2026-12-13T06:00:00-03:00".
QString isoWithOffset(const QDateTime &moment);

} // namespace quivel
