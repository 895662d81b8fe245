#include "gui/TrayTip.h"

#include <QDir>

namespace quivel::ui {

namespace {

constexpr qsizetype windowsTipLimit = 127;
const QString title = QStringLiteral("QUIVEL PR");

QString filesText(const RunRecord &run)
{
    const int saved = run.savedCount();
    QString text = saved == 0   ? QStringLiteral("nenhum arquivo novo")
                   : saved == 1 ? QStringLiteral("1 arquivo novo")
                                : QStringLiteral("%1 arquivos novos").arg(saved);
    const qsizetype notSaved = run.files.size() - saved;
    if (notSaved > 0)
        text += QStringLiteral(", %1 com falha").arg(notSaved);
    return text;
}

QString stateLine(const StationFacts &facts, const RunProgress &progress)
{
    if (progress.running) {
        if (progress.file.isEmpty())
            return QStringLiteral("Sincronizando…");
        if (progress.total > 0)
            return QStringLiteral("Sincronizando: %1 (%2%)")
                .arg(progress.file)
                .arg(qBound(qint64(0), progress.received * 100 / progress.total, qint64(100)));
        return QStringLiteral("Sincronizando: %1").arg(progress.file);
    }
    // What is missing comes first, and silence before why: the tip holds one short line.
    if (facts.account.isEmpty())
        return QStringLiteral("Entre com a sua conta");
    if (facts.folder.isEmpty())
        return QStringLiteral("Escolha a pasta de destino");
    if (!facts.folderExists)
        return QStringLiteral("A pasta não existe mais: %1").arg(QDir::toNativeSeparators(facts.folder));
    const std::optional<RunRecord> &last = facts.lastRun;
    QString failure;
    if (last && last->result == RunResult::Failed) {
        const QString when = last->end.toLocalTime().date() == facts.now.date()
                                 ? QStringLiteral("às %1").arg(last->end.toLocalTime().toString(u"HH:mm"))
                                 : relativeTime(last->end, facts.now);
        failure = QStringLiteral("Falha %1: %2")
                      .arg(when, last->failure.split(u'\n', Qt::SkipEmptyParts).join(u' '));
    }
    const bool runsFailed = last && last->result != RunResult::Ok;
    if (!facts.todayOnAir() && (facts.pastDailyTime() || runsFailed))
        return failure.isEmpty() ? QStringLiteral("Sem áudio de hoje no ar")
                                 : QStringLiteral("Sem áudio de hoje no ar. %1").arg(failure);
    if (!failure.isEmpty())
        return failure;
    if (!facts.notArrivedToday.isEmpty())
        return QStringLiteral("Arquivos de hoje não chegaram: %1")
            .arg(facts.notArrivedToday.join(QStringLiteral(", ")));
    if (last)
        return QStringLiteral("Última sincronização: %1 — %2")
            .arg(relativeTime(last->end, facts.now), filesText(*last));
    return QStringLiteral("Nenhuma sincronização registrada");
}

} // namespace

QString relativeTime(const QDateTime &moment, const QDateTime &now)
{
    const QDateTime local = moment.toLocalTime();
    const QString time = local.toString(u"HH:mm");
    const qint64 days = local.date().daysTo(now.date());
    if (days == 0)
        return QStringLiteral("hoje às %1").arg(time);
    if (days == 1)
        return QStringLiteral("ontem às %1").arg(time);
    return QStringLiteral("em %1 às %2").arg(local.toString(u"dd/MM"), time);
}

QString trayTipText(const StationFacts &facts, const RunProgress &progress)
{
    QString line = stateLine(facts, progress);
    const qsizetype room = windowsTipLimit - title.size() - 1;
    if (line.size() > room)
        line = line.left(room - 1) + u'…';
    return title + u'\n' + line;
}

bool trayWarning(const StationFacts &facts)
{
    const Health health = judgeStation(facts).health;
    return health == Health::Warning || health == Health::Critical;
}

} // namespace quivel::ui
