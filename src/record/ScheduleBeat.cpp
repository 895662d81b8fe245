/*
 * Writes and reads the beat a running schedule leaves beside its profile, as one compact JSON
 * line. Moments are stored as ISO text with their offset, and an invalid moment is stored as null
 * so that it reads back as invalid. fromJson fills missing fields with defaults but refuses any
 * object without a readable "at". read parses at most the first 64 KiB of the file.
 */
#include "record/ScheduleBeat.h"

#include "record/BesideProfile.h"
#include "record/RunRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace quivel {

namespace {

QJsonValue moment(const QDateTime &at)
{
    return at.isValid() ? QJsonValue(isoWithOffset(at)) : QJsonValue();
}

QDateTime momentOf(const QJsonValue &value)
{
    // A null or non-string value gives an empty string, which parses to an invalid QDateTime.
    return QDateTime::fromString(value.toString(), Qt::ISODate);
}

} // namespace

bool ScheduleBeat::aliveAt(const QDateTime &now) const
{
    if (stopped || !at.isValid())
        return false;
    // A beat from the future (a clock set back) proves nothing either way: taken as alive until the next
    // check it announced, plus the grace.
    const QDateTime due = nextCheck.isValid() ? nextCheck : at;
    // With nextCheck at 10:01:00 and the two-minute grace, the beat counts as alive through
    // 10:03:00 and as gone from 10:03:01.
    return now <= due.addSecs(std::chrono::duration_cast<std::chrono::seconds>(grace).count());
}

QString ScheduleBeat::pathBeside(const QString &iniPath)
{
    return fileBesideProfile(iniPath, QStringLiteral("schedule.json"));
}

QByteArray ScheduleBeat::toJson() const
{
    const QJsonObject object{{QStringLiteral("program"), program},
                             {QStringLiteral("pid"), pid},
                             {QStringLiteral("at"), moment(at)},
                             {QStringLiteral("nextCheck"), moment(nextCheck)},
                             {QStringLiteral("nextTry"), moment(nextTry)},
                             {QStringLiteral("folder"), folder},
                             {QStringLiteral("folderWritable"), folderWritable},
                             {QStringLiteral("stopped"), stopped}};
    // The trailing newline keeps the file a single terminated line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<ScheduleBeat> ScheduleBeat::fromJson(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    ScheduleBeat beat;
    beat.program = object.value(QStringLiteral("program")).toString();
    // A missing pid reads as 0.
    beat.pid = object.value(QStringLiteral("pid")).toInteger();
    beat.at = momentOf(object.value(QStringLiteral("at")));
    beat.nextCheck = momentOf(object.value(QStringLiteral("nextCheck")));
    beat.nextTry = momentOf(object.value(QStringLiteral("nextTry")));
    beat.folder = object.value(QStringLiteral("folder")).toString();
    // A missing field counts as writable, matching the struct's default, so a beat without it
    // never reports the folder as unwritable.
    beat.folderWritable = object.value(QStringLiteral("folderWritable")).toBool(true);
    beat.stopped = object.value(QStringLiteral("stopped")).toBool();
    if (!beat.at.isValid())
        return std::nullopt;
    return beat;
}

std::optional<ScheduleBeat> ScheduleBeat::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A beat is a line; anything much larger is not one.
    return fromJson(file.read(64 * 1024));
}

} // namespace quivel
