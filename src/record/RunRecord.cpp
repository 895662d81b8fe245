/*
 * Converts run records and publication notes to single JSON lines for the journal and back. It
 * maps the run's enums to stored keys and to the texts the operator reads, and keeps a list of
 * records in order as new ones arrive. appendFolding merges a repeated failure into the last
 * record, and clears the waiting files of the same folder when a newer file is saved.
 * applyPublication and recordedAsAwaitingRelease then search that list from its newest end,
 * matching folders through sameFolder. The key tables serve both directions: a key written by
 * toJsonLine is read back only while it stays in its table.
 */
#include "record/RunRecord.h"

#include "base/BoundedText.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <utility>

namespace quivel {

namespace {

// Linear search over a key table. An unknown or empty key gives nullopt, which fromJsonLine treats
// as an unreadable line. If a text appeared twice, the first entry would win.
template <typename E, std::size_t N>
std::optional<E> fromKey(const std::array<std::pair<E, const char *>, N> &table, const QString &key)
{
    for (const auto &[value, text] : table) {
        if (key == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

// The reverse of fromKey. A value missing from the table gives an empty string, which fromKey
// would reject on reading.
template <typename E, std::size_t N>
QString toKey(const std::array<std::pair<E, const char *>, N> &table, E value)
{
    for (const auto &[v, text] : table) {
        if (v == value)
            return QLatin1String(text);
    }
    return {};
}

// These texts are the keys stored in the journal: renaming one makes every older line that uses it
// unreadable to fromJsonLine.
constexpr std::array<std::pair<RunTrigger, const char *>, 6> triggers{{
    {RunTrigger::Daily, "daily"},
    {RunTrigger::Startup, "startup"},
    {RunTrigger::Check, "check"},
    {RunTrigger::Retry, "retry"},
    {RunTrigger::Button, "button"},
    {RunTrigger::Companion, "companion"},
}};
constexpr std::array<std::pair<RunResult, const char *>, 3> results{{
    {RunResult::Ok, "ok"},
    {RunResult::Partial, "partial"},
    {RunResult::Failed, "failed"},
}};
constexpr std::array<std::pair<FileOutcome, const char *>, 3> fileOutcomes{{
    {FileOutcome::Saved, "saved"},
    {FileOutcome::Refused, "refused"},
    {FileOutcome::Failed, "failed"},
}};

} // namespace

QString triggerKey(RunTrigger trigger)
{
    return toKey(triggers, trigger);
}

QString resultKey(RunResult result)
{
    return toKey(results, result);
}

QString fileOutcomeKey(FileOutcome result)
{
    return toKey(fileOutcomes, result);
}

// Companion breaks out of the switch to the final return, so the function returns a text for every
// value, including one outside the enum.
QString triggerText(RunTrigger trigger)
{
    switch (trigger) {
    case RunTrigger::Daily:
        return QCoreApplication::translate("Journal", "daily time");
    case RunTrigger::Startup:
        return QCoreApplication::translate("Journal", "start-up");
    case RunTrigger::Check:
        return QCoreApplication::translate("Journal", "check");
    case RunTrigger::Retry:
        return QCoreApplication::translate("Journal", "retry");
    case RunTrigger::Button:
        return QStringLiteral("Sincronizar Agora"); // the button's own name, the same in both languages
    case RunTrigger::Companion:
        break;
    }
    return QStringLiteral("quivel-sync");
}

// Only a reason that, once trimmed, is a whole status line is reworded. For example "HTTP/1.1 404
// Not Found" gives the "does not have this file" text with that line in brackets.
QString reasonText(const QString &reason)
{
    // The version may be one digit or digit.digit. The reason phrase is optional but must not hold
    // a line break, so a reason of several lines is returned unchanged.
    static const QRegularExpression statusLine(QStringLiteral("^HTTP/\\d(?:\\.\\d)? (\\d{3})(?: [^\\n]*)?$"));
    const QRegularExpressionMatch match = statusLine.match(reason.trimmed());
    if (!match.hasMatch())
        return reason;
    const int status = match.captured(1).toInt();
    const QString line = reason.trimmed();
    if (status == 404 || status == 410)
        return QCoreApplication::translate("Journal", "the service does not have this file (%1)").arg(line);
    if (status == 401 || status == 403)
        return QCoreApplication::translate("Journal", "the service refused access to this file (%1)")
            .arg(line);
    // These statuses are checked before the 5xx test, so a 503 reads as busy and not as an error
    // in the service.
    if (status == 408 || status == 429 || status == 503)
        return QCoreApplication::translate("Journal", "the service was busy; tried again later (%1)")
            .arg(line);
    // Other 5xx statuses. Every remaining status, including other 4xx and anything below 400,
    // falls to the plain "answered" text.
    if (status >= 500)
        return QCoreApplication::translate("Journal", "error in the service (%1)").arg(line);
    return QCoreApplication::translate("Journal", "the service answered %1").arg(line);
}

QString resultText(RunResult result)
{
    switch (result) {
    case RunResult::Ok:
        return QStringLiteral("ok");
    case RunResult::Partial:
        return QCoreApplication::translate("Journal", "with failures");
    case RunResult::Failed:
        break;
    }
    return QCoreApplication::translate("Journal", "failed");
}

QString fileOutcomeText(FileOutcome result)
{
    switch (result) {
    case FileOutcome::Saved:
        return QCoreApplication::translate("Journal", "saved");
    case FileOutcome::Refused:
        return QCoreApplication::translate("Journal", "refused");
    case FileOutcome::Failed:
        break;
    }
    return QCoreApplication::translate("Journal", "failed");
}

QString publicationText(const FileRecord &file)
{
    if (file.result != FileOutcome::Saved)
        return {};
    // Waiting is checked first, so a file flagged both ways reads as waiting.
    if (file.awaitsRelease)
        return QCoreApplication::translate("Journal", "waits for DORVENTILA.MP3 to be released to go on air");
    if (file.publishedAt.isValid())
        return QCoreApplication::translate("Journal", "on air since %1, once DORVENTILA.MP3 was released")
            .arg(file.publishedAt.toLocalTime().toString(QStringLiteral("dd/MM HH:mm")));
    return {};
}

// cleanPath drops repeated and trailing separators and resolves "." and "..". On Windows
// "C:\Radio\" and "c:/radio" compare equal; elsewhere the letters' case must match.
bool sameFolder(const QString &a, const QString &b)
{
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity letters = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity letters = Qt::CaseSensitive;
#endif
    return QDir::cleanPath(QDir::fromNativeSeparators(a))
               .compare(QDir::cleanPath(QDir::fromNativeSeparators(b)), letters) == 0;
}

QString isoWithOffset(const QDateTime &moment)
{
    // toOffsetFromUtc fixes the local offset into the value, so Qt::ISODate writes it (e.g.
    // "-03:00") instead of leaving the zone implicit.
    const QDateTime local = moment.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

// A run-level failure wins over the files. Otherwise one file failed or refused makes the run
// Partial. An empty file list with no failure is Ok.
RunResult resultOf(const QString &failure, const QList<FileRecord> &files)
{
    if (!failure.isEmpty())
        return RunResult::Failed;
    for (const FileRecord &file : files) {
        if (file.result != FileOutcome::Saved)
            return RunResult::Partial;
    }
    return RunResult::Ok;
}

int RunRecord::savedCount() const
{
    int count = 0;
    for (const FileRecord &file : files)
        count += file.result == FileOutcome::Saved ? 1 : 0;
    return count;
}

// Ok runs never fold, nor does a run that saved any file or that carries a purge of its own. File
// lists must match in order by name, outcome and reason; bytes and publication times are not
// compared.
bool RunRecord::repeatsFailureOf(const RunRecord &earlier) const
{
    const auto sameFiles = [](const QList<FileRecord> &a, const QList<FileRecord> &b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const FileRecord &x, const FileRecord &y) {
                              return x.name == y.name && x.result == y.result && x.reason == y.reason;
                          });
    };
    return result != RunResult::Ok && earlier.result == result && savedCount() == 0 &&
           earlier.savedCount() == 0 && !purged && earlier.trigger == trigger && earlier.program == program &&
           earlier.folder == folder && earlier.failure == failure && earlier.onAir == onAir &&
           sameFiles(earlier.files, files);
}

// Folding keeps the last record's start, adds the new record's repeats and takes the later end.
// Three equal failures therefore become one record with repeats 3, spanning the first start to the
// latest end.
void appendFolding(QList<RunRecord> &records, const RunRecord &record)
{
    if (!records.isEmpty() && record.repeatsFailureOf(records.last())) {
        RunRecord &last = records.last();
        last.repeats += record.repeats;
        last.end = std::max(last.end, record.end);
        return;
    }
    // A newer saved file is on air or waits in their place: the earlier ones will not go on air.
    if (record.savedCount() > 0) {
        // A record that folds saved nothing, so this clearing only follows a run that saved. Every
        // earlier record of the folder is cleared, not only the latest one; records of other
        // folders keep their waiting files.
        for (RunRecord &earlier : records) {
            if (!sameFolder(earlier.folder, record.folder))
                continue;
            for (FileRecord &file : earlier.files)
                file.awaitsRelease = false;
        }
    }
    records.append(record);
}

// The search runs from the newest record, so the latest waiting file with that name is the one
// marked. Only that first match changes. The record's onAir is set as well, so gatherFacts' search
// for the published name finds it.
bool applyPublication(QList<RunRecord> &records, const PublicationNote &note)
{
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (!sameFolder(it->folder, note.folder))
            continue;
        for (FileRecord &file : it->files) {
            if (!file.awaitsRelease || file.name != note.name)
                continue;
            file.awaitsRelease = false;
            file.publishedAt = note.at;
            it->onAir = note.name;
            return true;
        }
    }
    return false;
}

// The newest record of the folder that has a waiting file decides. Its first waiting file is
// returned.
QString recordedAsAwaitingRelease(const QList<RunRecord> &records, const QString &folder)
{
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        if (!sameFolder(it->folder, folder))
            continue;
        for (const FileRecord &file : it->files) {
            if (file.awaitsRelease)
                return file.name;
        }
    }
    return {};
}

// Each value is wrapped in a one-element JSON array, encoded compactly, and stripped of its
// brackets. This yields a properly quoted and escaped JSON value while the keys keep the listed
// order.
QByteArray PublicationNote::toJsonLine() const
{
    // "published" first: a reader from before notes finds no "start" and skips the line.
    QByteArray line = "{";
    const QList<std::pair<const char *, QString>> fields{
        {"published", name}, {"at", isoWithOffset(at)}, {"program", program}, {"folder", folder}};
    for (const auto &[key, value] : fields) {
        if (line.size() > 1)
            line += ',';
        const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        line += '"' + QByteArray(key) + "\":" + text.sliced(1, text.size() - 2);
    }
    return line + "}\n";
}

// A run record's line parses as an object but has no "published" key, so it gives nullopt here.
// Program and folder may be missing and are then empty.
std::optional<PublicationNote> PublicationNote::fromJsonLine(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    PublicationNote note;
    note.name = boundedLine(object.value(QStringLiteral("published")).toString());
    note.at = QDateTime::fromString(object.value(QStringLiteral("at")).toString(), Qt::ISODate);
    if (note.name.isEmpty() || !note.at.isValid())
        return std::nullopt;
    note.program = object.value(QStringLiteral("program")).toString();
    note.folder = object.value(QStringLiteral("folder")).toString();
    return note;
}

// failure is written only when set and repeats only above 1, while onAir is always written, even
// when empty. Files keep their list order.
QByteArray RunRecord::toJsonLine() const
{
    QJsonArray list;
    for (const FileRecord &file : files) {
        QJsonObject item{{QStringLiteral("name"), file.name},
                         {QStringLiteral("bytes"), file.bytes},
                         {QStringLiteral("outcome"), fileOutcomeKey(file.result)}};
        if (!file.reason.isEmpty())
            item.insert(QStringLiteral("reason"), file.reason);
        // Written only when set: a file saved and published at once reads as it always did.
        if (file.awaitsRelease)
            item.insert(QStringLiteral("awaitsRelease"), true);
        if (file.publishedAt.isValid())
            item.insert(QStringLiteral("publishedAt"), isoWithOffset(file.publishedAt));
        list.append(item);
    }
    // Written in this order, the start first, for a person who reads the file (Qt's objects sort keys).
    QList<std::pair<const char *, QJsonValue>> fields{{"start", isoWithOffset(start)},
                                                      {"end", isoWithOffset(end)},
                                                      {"trigger", triggerKey(trigger)},
                                                      {"program", program},
                                                      {"folder", folder},
                                                      {"result", resultKey(result)}};
    if (!failure.isEmpty())
        fields.append({"failure", failure});
    fields.append({"files", list});
    fields.append({"onAir", onAir});
    // Leaving out the default of 1 matches fromJsonLine, which reads a missing count as 1.
    if (repeats > 1)
        fields.append({"repeats", repeats});
    if (purged)
        fields.append({"purged", QJsonObject{{QStringLiteral("at"), isoWithOffset(purged->at)},
                                             {QStringLiteral("files"), purged->files},
                                             {QStringLiteral("day"), purged->day.toString(Qt::ISODate)}}});
    QByteArray line = "{";
    for (const auto &[key, value] : fields) {
        if (line.size() > 1)
            line += ',';
        // Compact JSON escapes every line break inside a text, so a record is always one line.
        const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        line += '"' + QByteArray(key) + "\":" + text.sliced(1, text.size() - 2);
    }
    return line + "}\n";
}

// start, end, trigger and result are required. A single file with an unknown outcome rejects the
// whole line, while missing texts read as empty.
std::optional<RunRecord> RunRecord::fromJsonLine(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    RunRecord record;
    record.start = QDateTime::fromString(object.value(QStringLiteral("start")).toString(), Qt::ISODate);
    record.end = QDateTime::fromString(object.value(QStringLiteral("end")).toString(), Qt::ISODate);
    const auto trigger = fromKey(triggers, object.value(QStringLiteral("trigger")).toString());
    const auto result = fromKey(results, object.value(QStringLiteral("result")).toString());
    if (!record.start.isValid() || !record.end.isValid() || !trigger || !result)
        return std::nullopt;
    record.trigger = *trigger;
    record.result = *result;
    record.program = object.value(QStringLiteral("program")).toString();
    record.folder = object.value(QStringLiteral("folder")).toString();
    // Texts the service sent may be anything in an older journal, or in one written by hand.
    record.failure = boundedLines(object.value(QStringLiteral("failure")).toString());
    record.onAir = boundedLine(object.value(QStringLiteral("onAir")).toString());
    // A missing "purged" key, or one that is not an object, reads as an empty object and is
    // skipped.
    if (const QJsonObject purge = object.value(QStringLiteral("purged")).toObject(); !purge.isEmpty()) {
        PurgeRecord purged;
        purged.at = QDateTime::fromString(purge.value(QStringLiteral("at")).toString(), Qt::ISODate);
        // A missing count reads as 0 and is kept; only a negative one drops the purge.
        purged.files = purge.value(QStringLiteral("files")).toInt();
        purged.day = QDate::fromString(purge.value(QStringLiteral("day")).toString(), Qt::ISODate);
        // A purge that does not read whole is left out; the run it came with still counts.
        if (purged.at.isValid() && purged.files >= 0)
            record.purged = purged;
    }
    // A missing, non-numeric, zero or negative count reads as 1.
    record.repeats = std::max(1, object.value(QStringLiteral("repeats")).toInt(1));
    for (const QJsonValue &value : object.value(QStringLiteral("files")).toArray()) {
        const QJsonObject item = value.toObject();
        const auto fileResult = fromKey(fileOutcomes, item.value(QStringLiteral("outcome")).toString());
        if (!fileResult)
            return std::nullopt;
        FileRecord file;
        file.name = boundedLine(item.value(QStringLiteral("name")).toString());
        // A missing size reads as 0.
        file.bytes = item.value(QStringLiteral("bytes")).toInteger();
        file.result = *fileResult;
        file.reason = boundedLines(item.value(QStringLiteral("reason")).toString());
        // Only a saved file waits, or went on air after waiting.
        if (file.result == FileOutcome::Saved) {
            file.awaitsRelease = item.value(QStringLiteral("awaitsRelease")).toBool();
            file.publishedAt =
                QDateTime::fromString(item.value(QStringLiteral("publishedAt")).toString(), Qt::ISODate);
        }
        record.files.append(file);
    }
    return record;
}

} // namespace quivel
