/*
 * Turns facts about a station into a health level and a status line. gatherFacts collects the
 * values passed in, whether the folder exists, the journal's last record and what is on air in the
 * folder. judgeStation then tests these in a fixed order, and the first rule that matches decides.
 * healthKey gives a lowercase key, and healthWord gives its uppercase form.
 */
#include "sync/RunState.h"

#include "sync/Journal.h"

#include <QDir>
#include <QFileInfo>

namespace quivel {

bool StationFacts::todayOnAir() const
{
    // A file counts as today's only when its write time, read in local time, falls on now's date;
    // an invalid time never counts.
    return onAir.present && onAir.modified.isValid() && onAir.modified.toLocalTime().date() == now.date();
}

bool StationFacts::pastDailyTime() const
{
    return dailyTime && now.time() >= *dailyTime;
}

QDateTime StationFacts::nextDailyRun() const
{
    if (!dailyTime)
        return {};
    const QDateTime today(now.date(), *dailyTime);
    // With a daily time of 06:00, at 05:30 the next run is today's 06:00; at 06:00 or later it is
    // tomorrow's 06:00.
    return now < today ? today : QDateTime(now.date().addDays(1), *dailyTime);
}

StationState judgeStation(const StationFacts &facts)
{
    if (!facts.profileSaved)
        return {Health::Unknown, QStringLiteral("Nenhum perfil salvo")};
    if (facts.account.isEmpty())
        return {Health::Unknown, QStringLiteral("Nenhuma conta conectada")};
    if (facts.folder.isEmpty())
        return {Health::Critical, QStringLiteral("A Pasta não configurada")};
    if (!facts.folderExists)
        return {Health::Critical,
                QStringLiteral("A Pasta não existe mais: %1").arg(QDir::toNativeSeparators(facts.folder))};
    const bool today = facts.todayOnAir();
    // With no journal record, the last run counts as Ok, so a fresh station is judged only on its
    // audio and the daily time.
    const RunResult last = facts.lastRun ? facts.lastRun->result : RunResult::Ok;
    if (!today && last == RunResult::Failed)
        return {Health::Critical,
                QStringLiteral("A última sincronização falhou e não há áudio de hoje no ar")};
    // Before the daily time, a missing audio for today is no fault yet; once that time has passed,
    // it is critical even after a good run.
    if (!today && facts.pastDailyTime())
        return {Health::Critical, QStringLiteral("Sem áudio de hoje no ar")};
    if (last != RunResult::Ok) {
        const QString what =
            last == RunResult::Failed ? QStringLiteral("falhou") : QStringLiteral("teve arquivos com falha");
        return {Health::Warning,
                today ? QStringLiteral("Áudio de hoje no ar, mas a última sincronização %1").arg(what)
                      : QStringLiteral("A última sincronização %1").arg(what)};
    }
    if (today)
        return {Health::Ok, facts.onAir.name.isEmpty()
                                ? QStringLiteral("Áudio de hoje no ar")
                                : QStringLiteral("Áudio de hoje no ar: %1").arg(facts.onAir.name)};
    return {Health::Ok, facts.dailyTime ? QStringLiteral("Aguardando o horário diário (%1)")
                                              .arg(facts.dailyTime->toString(QStringLiteral("HH:mm")))
                                        : QStringLiteral("Aguardando o horário diário")};
}

QString healthKey(Health health)
{
    switch (health) {
    case Health::Ok:
        return QStringLiteral("ok");
    case Health::Warning:
        return QStringLiteral("warning");
    case Health::Critical:
        return QStringLiteral("critical");
    case Health::Unknown:
        // Unknown leaves the switch to use the shared fallback, which also covers any value
        // outside the enum.
        break;
    }
    return QStringLiteral("unknown");
}

QString healthWord(Health health)
{
    return healthKey(health).toUpper();
}

StationFacts gatherFacts(bool profileSaved, const QString &account, const QString &folder,
                         std::optional<QTime> dailyTime, const QString &journalPath, const QDateTime &now)
{
    StationFacts facts;
    facts.profileSaved = profileSaved;
    facts.account = account;
    facts.folder = folder;
    facts.folderExists = !folder.isEmpty() && QFileInfo(folder).isDir();
    facts.dailyTime = dailyTime;
    facts.now = now;
    const QList<RunRecord> records = Journal(journalPath).read();
    if (!records.isEmpty())
        facts.lastRun = records.last();
    if (facts.folderExists)
        facts.onAir = onAirIn(folder);
    return facts;
}

} // namespace quivel
