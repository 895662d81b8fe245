#include "sync/ScheduleBeat.h"

#include "account/U_Usuario.h"
#include "sync/RunRecord.h"
#include "sync/Schedule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTimer>

namespace quivel {

namespace {

QJsonValue moment(const QDateTime &at)
{
    return at.isValid() ? QJsonValue(isoWithOffset(at)) : QJsonValue();
}

QDateTime momentOf(const QJsonValue &value)
{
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
    return now <= due.addSecs(std::chrono::duration_cast<std::chrono::seconds>(grace).count());
}

QString ScheduleBeat::pathBeside(const QString &iniPath)
{
    const QFileInfo ini(iniPath);
    const QString name = ini.fileName().compare(QLatin1String("cfg.ini"), Qt::CaseInsensitive) == 0
                             ? QStringLiteral("schedule.json")
                             : ini.completeBaseName() + QStringLiteral(".schedule.json");
    return ini.dir().filePath(name);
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
    beat.pid = object.value(QStringLiteral("pid")).toInteger();
    beat.at = momentOf(object.value(QStringLiteral("at")));
    beat.nextCheck = momentOf(object.value(QStringLiteral("nextCheck")));
    beat.nextTry = momentOf(object.value(QStringLiteral("nextTry")));
    beat.folder = object.value(QStringLiteral("folder")).toString();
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

bool folderTakesFiles(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // Not an .mp3 and hidden, so that neither the purge nor a player takes it for audio.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quivel-probe-XXXXXX")));
    return probe.open();
}

ScheduleBeatWriter::ScheduleBeatWriter(const Schedule &schedule, const TUsuario &profile, QString path,
                                       QString program, QObject *parent)
    : QObject(parent), m_schedule(schedule), m_profile(profile), m_path(std::move(path)),
      m_program(std::move(program))
{
    connect(&schedule, &Schedule::looked, this, &ScheduleBeatWriter::beat);
    m_again.setSingleShot(true);
    m_again.setInterval(std::chrono::milliseconds(250));
    connect(&m_again, &QTimer::timeout, this, &ScheduleBeatWriter::beat);
}

ScheduleBeatWriter::~ScheduleBeatWriter()
{
    write(true);
}

void ScheduleBeatWriter::beat()
{
    write(false);
}

void ScheduleBeatWriter::write(bool stopped)
{
    // Called from the schedule's ticks and from the destructor: nothing may leave it.
    try {
        writeOrThrow(stopped);
    } catch (...) {
        // The beat is news for monitoring only; the next tick writes it again.
    }
}

void ScheduleBeatWriter::writeOrThrow(bool stopped)
{
    const QDateTime now = m_now();
    const auto after = [&now](const QTimer &timer) {
        return timer.isActive() ? now.addMSecs(timer.remainingTimeAsDuration().count()) : QDateTime();
    };
    ScheduleBeat beat;
    beat.program = m_program;
    beat.pid = QCoreApplication::applicationPid();
    beat.at = now;
    beat.nextCheck = after(m_schedule.buscarAudiosTimer());
    const QDateTime firstCheck = after(m_schedule.primeiraVezTimer());
    if (firstCheck.isValid() && (!beat.nextCheck.isValid() || firstCheck < beat.nextCheck))
        beat.nextCheck = firstCheck;
    beat.nextTry = after(m_schedule.retryTimer());
    beat.folder = QDir::toNativeSeparators(m_profile.Pasta());
    beat.folderWritable = stopped || folderTakesFiles(m_profile.Pasta());
    beat.stopped = stopped;
    // Replaced whole, so a reader never meets half a beat. One that fails (a reader holds the file on
    // Windows) is written again at the next tick.
    QSaveFile file(m_path);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(beat.toJson()) >= 0 && file.commit();
    if (!written && !stopped)
        m_again.start();
}

} // namespace quivel
