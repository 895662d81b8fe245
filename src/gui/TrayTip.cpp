/*
 * Turns one judgement of the station into the tray's tip and warning flag. trayState calls
 * judgeStation once. It then takes either the progress line, while a run is going on, or a line
 * chosen by the finding. The title goes in front and the line is cut to fit the Windows tip limit.
 * The flag comes from the same judgement's health and stays off during a run. relativeTime words a
 * moment as today, yesterday or a day/month date.
 */
#include "gui/TrayTip.h"

#include "base/ProductTexts.h"

#include <QDir>

namespace quivel::ui {

namespace {

constexpr qsizetype windowsTipLimit = 127;
const QString title = QStringLiteral("QUIVEL PR");

// For example, a run with three files, two of them saved: "2 arquivos novos, 1 com falha".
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

QString progressLine(const RunProgress &progress)
{
    if (progress.file.isEmpty())
        return QStringLiteral("Sincronizando…");
    // A percentage is shown only when the length is known and positive: 512 of 2048 bytes gives
    // 25. qBound holds it within 0 to 100 if more bytes arrive than were announced.
    if (progress.total > 0)
        return QStringLiteral("Sincronizando: %1 (%2%)")
            .arg(progress.file)
            .arg(qBound(qint64(0), progress.received * 100 / progress.total, qint64(100)));
    return QStringLiteral("Sincronizando: %1").arg(progress.file);
}

// "Falha às 06:00: why", with the day when it was not today.
QString failureLine(const RunRecord &last, const QDateTime &now)
{
    const QString when = last.end.toLocalTime().date() == now.date()
                             ? QStringLiteral("às %1").arg(last.end.toLocalTime().toString(u"HH:mm"))
                             : relativeTime(last.end, now);
    // A failure of several lines becomes one line: "a\n\nb" gives "a b", with empty lines dropped.
    return QStringLiteral("Falha %1: %2").arg(when, last.failure.split(u'\n', Qt::SkipEmptyParts).join(u' '));
}

// The tip says what is missing first, and silence before why: it holds one short line.
QString stateLine(const StationFacts &facts, const StationState &state)
{
    const std::optional<RunRecord> &last = facts.lastRun;
    // The findings that break out of the switch fall through to the last run's summary below.
    switch (state.finding) {
    case Finding::NoProfile:
    case Finding::NoAccount:
        return QStringLiteral("Entre com a sua conta");
    case Finding::NoFolder:
        return QStringLiteral("Escolha a pasta de destino");
    case Finding::NothingTodayLastFailed:
        // These failure findings take facts.lastRun to be set; it is dereferenced without a check.
        return QStringLiteral("%1. %2").arg(noAudioOfTodayText(), failureLine(*last, facts.now));
    case Finding::NothingTodayFilesFailed:
        return noAudioOfTodayText();
    case Finding::LastFailed:
        return failureLine(*last, facts.now);
    case Finding::FolderGone:
    case Finding::FolderUnwritable:
    case Finding::NothingTodayPastTime:
    case Finding::ScheduleStopped:
    case Finding::AwaitingRelease:
    case Finding::FilesNotArrived:
        return state.summary;
    case Finding::FilesFailed:
    case Finding::TodayOnAir:
    case Finding::WaitingForTheDailyTime:
        break;
    }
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
    // Days are counted between local dates: 0 gives "hoje", 1 gives "ontem", and any other count,
    // a future one included, gives the day and month.
    const qint64 days = local.date().daysTo(now.date());
    if (days == 0)
        return QStringLiteral("hoje às %1").arg(time);
    if (days == 1)
        return QStringLiteral("ontem às %1").arg(time);
    return QStringLiteral("em %1 às %2").arg(local.toString(u"dd/MM"), time);
}

TrayState trayState(const StationFacts &facts, const RunProgress &progress)
{
    const StationState state = judgeStation(facts);
    QString line = progress.running ? progressLine(progress) : stateLine(facts, state);
    // Room for the line after "QUIVEL PR" (9 characters) and the newline: 127 - 9 - 1 = 117. A
    // longer line is cut to 116 characters plus the ellipsis.
    const qsizetype room = windowsTipLimit - title.size() - 1;
    if (line.size() > room)
        line = line.left(room - 1) + u'…';
    // Both Warning and Critical raise the mark; a running transfer hides it.
    const bool warning = state.health == Health::Warning || state.health == Health::Critical;
    return {title + u'\n' + line, !progress.running && warning};
}

} // namespace quivel::ui
