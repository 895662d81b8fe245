/*
 * Turns journal run records into two read-only Qt table models: HistoryModel lists the runs of the
 * last `days` days newest first, and RunFilesModel lists one run's files. setRecords and setRun
 * replace the whole contents inside a model reset, so attached views simply read everything again.
 * The pointer from run(row) points into the runs list, so the next setRecords leaves it dangling.
 * Cell texts come from the local helpers below, and non-OK results are coloured in the result or
 * outcome column. The free functions onAirText and sizeText format the on-air state and byte
 * counts for other views.
 */
#include "gui/HistoryModel.h"

#include "base/BoundedText.h"
#include "base/ProductTexts.h"
#include "gui/TrayTip.h"

#include <QBrush>
#include <QColor>
#include <QLocale>

namespace quivel::ui {

namespace {

// Used by both models' ForegroundRole: failures get the red, and any other result short of OK or
// Saved gets the brown.
const QColor failedColour(176, 0, 0);
const QColor partialColour(150, 90, 0);

// Declared ahead because filesAndPurge, defined first, calls it.
QString filesSummary(const RunRecord &run);

// The purge that came before the run, first (it happened first, and a long failure text after it would
// hide it), then the run's files: an empty folder is then explained.
QString filesAndPurge(const RunRecord &run)
{
    // Without a purge, the cell is just the files summary.
    if (!run.purged)
        return filesSummary(run);
    // A purge with an invalid day shows "?" instead of an empty date.
    const QString day = run.purged->day.isValid() ? run.purged->day.toString(u"dd/MM") : QStringLiteral("?");
    const QString files = run.purged->files == 1 ? QStringLiteral("1 arquivo")
                                                 : QStringLiteral("%1 arquivos").arg(run.purged->files);
    // For example, 3 files purged and a run that saved 2 read "Limpeza antes: 3 arquivos de dd/MM
    // — 2 salvos".
    return QStringLiteral("Limpeza antes: %1 de %2 — %3").arg(files, day, filesSummary(run));
}

QString filesSummary(const RunRecord &run)
{
    const int saved = run.savedCount();
    // Counts every file that savedCount does not count, whatever its outcome. For example, 5 files
    // with 3 saved give "3 salvos, 2 não salvos".
    const qsizetype notSaved = run.files.size() - saved;
    // A run that failed before any file says why where its files would be.
    if (run.files.isEmpty() && !run.failure.isEmpty())
        return reasonText(run.failure).split(u'\n', Qt::SkipEmptyParts).join(u' ');
    // An empty run with no failure text.
    if (run.files.isEmpty())
        return QStringLiteral("nenhum arquivo");
    // The singular is used only for exactly one, so zero reads "0 salvos".
    QString text = saved == 1 ? QStringLiteral("1 salvo") : QStringLiteral("%1 salvos").arg(saved);
    if (notSaved > 0)
        text +=
            notSaved == 1 ? QStringLiteral(", 1 não salvo") : QStringLiteral(", %1 não salvos").arg(notSaved);
    // Saved but not on air yet: said with the run, which is otherwise fine.
    for (const FileRecord &file : run.files) {
        // Each waiting file appends its own name and publication text in list order, so several of
        // them lengthen the summary.
        if (file.awaitsRelease)
            text += QStringLiteral(" — %1 %2").arg(file.name, publicationText(file));
    }
    return text;
}

// A saved file that waited says so, and since when it is on air; any other file why it was not saved.
QString reasonColumn(const FileRecord &file)
{
    // An empty publication text is the signal to show the file's reason instead.
    const QString publication = publicationText(file);
    return publication.isEmpty() ? reasonText(file.reason) : publication;
}

// "41 s", "3 min 05 s", "1 h 02 min".
QString durationText(const QDateTime &start, const QDateTime &end)
{
    // Clamped so that an end earlier than the start reads "0 s", not a negative count.
    const qint64 seconds = qMax<qint64>(0, start.secsTo(end));
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    // For example, 185 seconds gives 185/60 = 3 and 185%60 = 5, padded to "3 min 05 s".
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // For example, 3720 seconds gives 1 hour and 3720/60%60 = 2, so "1 h 02 min". Leftover seconds
    // are dropped.
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
}

// When the run began and how long it took; runs that failed alike, one after the other, from the first
// one's start to the last one's end, and how many they were.
QString whenText(const RunRecord &run)
{
    // Both ends are converted to local time so the shown times match the operator's clock.
    const QDateTime start = run.start.toLocalTime();
    const QDateTime end = run.end.toLocalTime();
    const QString begun = start.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    // A repeats value of 0 or 1 is a single run: its start and duration.
    if (run.repeats <= 1)
        return QStringLiteral("%1 (%2)").arg(begun, durationText(start, end));
    // The end of the range carries a day only when it falls on a different day than the start.
    const QString last = end.date() == start.date() ? end.toString(QStringLiteral("HH:mm"))
                                                    : end.toString(QStringLiteral("dd/MM HH:mm"));
    return QStringLiteral("%1–%2 (%3 vezes)").arg(begun, last).arg(run.repeats);
}

} // namespace

HistoryModel::HistoryModel(QObject *parent) : QAbstractTableModel(parent) {}

void HistoryModel::setRecords(const QList<RunRecord> &records, const QDateTime &now)
{
    beginResetModel();
    m_runs.clear();
    // The cutoff is now minus `days`. A run starting exactly at the cutoff is kept.
    const QDateTime since = now.addDays(-days);
    // Walking in reverse turns an oldest-first journal into newest-first order. The stable sort
    // then keeps runs with equal starts in that reversed order.
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        if (it->start >= since)
            m_runs.append(*it);
    }
    // Two processes append in the order their runs end: newest first by start, whatever the file's order.
    std::stable_sort(m_runs.begin(), m_runs.end(),
                     [](const RunRecord &a, const RunRecord &b) { return a.start > b.start; });
    endResetModel();
}

const RunRecord *HistoryModel::run(int row) const
{
    // Out-of-range rows, including -1 from an invalid index, give null. The pointer stays valid
    // only until the next setRecords.
    return row >= 0 && row < m_runs.size() ? &m_runs.at(row) : nullptr;
}

int HistoryModel::rowOf(const QDateTime &start) const
{
    // A linear search on the exact start. If two runs share a start, the earlier row wins.
    for (qsizetype i = 0; i < m_runs.size(); ++i) {
        if (m_runs.at(i).start == start)
            return int(i);
    }
    return -1;
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no child rows.
    return parent.isValid() ? 0 : int(m_runs.size());
}

int HistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    // An invalid index gives row -1, hence null and an empty value for every role.
    const RunRecord *r = run(index.row());
    if (!r)
        return {};
    // Only the Result cell is coloured. OK runs keep the view's default colour.
    if (role == Qt::ForegroundRole && index.column() == Result && r->result != RunResult::Ok)
        return QBrush(r->result == RunResult::Failed ? failedColour : partialColour);
    // The tooltip appears on every column of a failed run, bounded so that a long failure text
    // cannot make a huge tip.
    if (role == Qt::ToolTipRole && !r->failure.isEmpty())
        return boundedLines(r->failure);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case When:
        return whenText(*r);
    case Trigger:
        return triggerText(r->trigger);
    case Result:
        return resultText(r->result);
    case Files:
        return filesAndPurge(*r);
    default:
        return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only column titles are given. Rows have no header text.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case When:
        return QStringLiteral("Início");
    case Trigger:
        return QStringLiteral("Origem");
    case Result:
        return QStringLiteral("Resultado");
    case Files:
        return QStringLiteral("Arquivos");
    default:
        return {};
    }
}

RunFilesModel::RunFilesModel(QObject *parent) : QAbstractTableModel(parent) {}

void RunFilesModel::setRun(const RunRecord *run)
{
    beginResetModel();
    // The files are copied, so this model does not depend on the run pointer outliving it.
    m_files = run ? run->files : QList<FileRecord>();
    endResetModel();
}

int RunFilesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_files.size());
}

int RunFilesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RunFilesModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= m_files.size())
        return {};
    const FileRecord &file = m_files.at(index.row());
    if (role == Qt::ForegroundRole && index.column() == Outcome && file.result != FileOutcome::Saved)
        return QBrush(file.result == FileOutcome::Failed ? failedColour : partialColour);
    // Sizes are right-aligned so their digits line up down the column.
    if (role == Qt::TextAlignmentRole && index.column() == Bytes)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // A journal written before texts were bounded may hold anything the service sent.
    if (role == Qt::ToolTipRole && index.column() == Reason)
        return boundedLines(reasonText(file.reason));
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Name:
        return boundedLine(file.name);
    case Bytes:
        return sizeText(file.bytes);
    case Outcome:
        return fileOutcomeText(file.result);
    case Reason:
        // Line breaks are folded into spaces so that a multi-line reason fits one row. The tooltip
        // keeps the lines.
        return boundedLine(reasonColumn(file).split(u'\n', Qt::SkipEmptyParts).join(u' '));
    default:
        return {};
    }
}

QVariant RunFilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Name:
        return QStringLiteral("Arquivo");
    case Bytes:
        return QStringLiteral("Tamanho");
    case Outcome:
        return QStringLiteral("Resultado");
    case Reason:
        return QStringLiteral("Motivo");
    default:
        return {};
    }
}

QString onAirText(const OnAir &onAir, const QDateTime &now)
{
    // A folder with nothing on air gets its own text. Otherwise the name and how long ago it
    // changed are shown.
    if (!onAir.present)
        return quivel::nothingOnAirText();
    return quivel::onAirText(onAir.name, relativeTime(onAir.modified, now));
}

QString sizeText(qint64 bytes)
{
    // The Brazilian locale gives a decimal comma: 4718592 bytes is 4.5 MB, shown as "4,50 MB".
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    if (bytes >= 1024 * 1024)
        return QStringLiteral("%1 MB").arg(brazil.toString(double(bytes) / (1024 * 1024), 'f', 2));
    // KB rounds half up: 1536 bytes gives (1536+512)/1024 = 2, so "2 KB". 1048575 bytes stays
    // below the MB branch and reads "1024 KB".
    if (bytes >= 1024)
        return QStringLiteral("%1 KB").arg((bytes + 512) / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace quivel::ui
