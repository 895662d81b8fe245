/*
 * Builds the history window: a header with the on-air text, a table of runs over HistoryModel, a
 * failure label, and a table of files over RunFilesModel. reload stats and reads the journal,
 * refills the runs model, restores the selected run and refreshes the files through
 * selectionChanged. Moving the current row in the runs table also calls selectionChanged. While
 * the window is shown, a timer calls poll, which reloads only when the journal's size or
 * modification time differs from what reload recorded. Otherwise poll just refreshes the on-air
 * line.
 */
#include "gui/HistoryWindow.h"

#include "base/ProductTexts.h"
#include "record/RunState.h"
#include "widgets/Look.h"
#include "widgets/WorkArea.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace quivel::ui {

namespace {

// Shared setup for both tables: read-only, single whole-row selection, no word wrap.
QTableView *table(QWidget *parent, QAbstractItemModel *model)
{
    auto *view = new QTableView(parent);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    // A failure's useful part is often its end ("…: Permissão negada"): a text too long for its column
    // keeps its start and its end; the tip shows it whole.
    view->setTextElideMode(Qt::ElideMiddle);
    view->verticalHeader()->hide();
    // Every row is a fixed 22 pixels high.
    view->verticalHeader()->setDefaultSectionSize(22);
    view->horizontalHeader()->setHighlightSections(false);
    view->setFont(Look::font(12));
    // A full journal holds thousands of runs: the widths are taken from the first rows only.
    view->horizontalHeader()->setResizeContentsPrecision(200);
    return view;
}

// Captions are always white, whether they sit in the header or the body.
QLabel *caption(QWidget *parent, const QString &text, int pixels, bool bold)
{
    auto *label = new QLabel(text, parent);
    label->setFont(Look::font(pixels, bold));
    label->setStyleSheet(QStringLiteral("color: white;"));
    return label;
}

} // namespace

// The Qt::Window flag makes this a top-level window even when it has a parent.
HistoryWindow::HistoryWindow(const QString &journalPath, std::function<QString()> folder, QWidget *parent)
    : QWidget(parent, Qt::Window), m_journal(journalPath), m_folder(std::move(folder))
{
    setWindowTitle(QStringLiteral("Histórico"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    setFont(Look::font(12));
    resize(760, 560);
    centreOnWorkArea(*this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setAutoFillBackground(true);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, Look::headerColour());
    header->setPalette(headerPalette);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(14, 10, 14, 10);
    headerLayout->addWidget(caption(header, QStringLiteral("Histórico de sincronizações"), 18, true));
    // Starts empty. The reload at the end of the constructor fills it.
    lblOnAir = caption(header, QString(), 14, true);
    lblOnAir->setTextInteractionFlags(Qt::TextSelectableByMouse);
    headerLayout->addWidget(lblOnAir);
    layout->addWidget(header);

    auto *body = new QWidget(this);
    body->setAutoFillBackground(true);
    QPalette bodyPalette = body->palette();
    bodyPalette.setColor(QPalette::Window, Look::bodyColour());
    body->setPalette(bodyPalette);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(14, 10, 14, 14);
    bodyLayout->setSpacing(6);
    bodyLayout->addWidget(caption(
        body, QStringLiteral("Sincronizações dos últimos %1 dias").arg(HistoryModel::days), 13, true));
    gridRuns = table(body, &m_runs);
    // The Files column takes whatever width the other columns leave.
    gridRuns->horizontalHeader()->setSectionResizeMode(HistoryModel::Files, QHeaderView::Stretch);
    // The stretch factors 3 and 2 share extra height between the two tables in that ratio.
    bodyLayout->addWidget(gridRuns, 3);
    bodyLayout->addWidget(caption(body, QStringLiteral("Arquivos da sincronização selecionada"), 13, true));
    lblFailure = new QLabel(body);
    lblFailure->setFont(Look::font(12, true));
    lblFailure->setStyleSheet(QStringLiteral("color: #8b0000;"));
    lblFailure->setWordWrap(true);
    lblFailure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stays hidden until the selected run has failure text.
    lblFailure->hide();
    bodyLayout->addWidget(lblFailure);
    gridFiles = table(body, &m_files);
    gridFiles->horizontalHeader()->setSectionResizeMode(RunFilesModel::Reason, QHeaderView::Stretch);
    bodyLayout->addWidget(gridFiles, 2);
    layout->addWidget(body, 1);

    // selectionModel exists only once a model is set, which table() has already done.
    connect(gridRuns->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &HistoryWindow::selectionChanged);
    // Two seconds by default, changeable through setPollInterval. The timer starts only in
    // showEvent.
    m_poll.setInterval(std::chrono::seconds(2));
    connect(&m_poll, &QTimer::timeout, this, &HistoryWindow::poll);
    // The first read happens here so the window has data before it is shown. showEvent reads
    // again.
    reload();
}

void HistoryWindow::setClock(std::function<QDateTime()> now)
{
    // A new clock changes the 30-day window and the relative times, so everything is read again.
    m_now = std::move(now);
    reload();
}

void HistoryWindow::reload()
{
    const QDateTime now = m_now();
    // The selected run is remembered by its start, because the model reset drops the selection.
    const RunRecord *selected = m_runs.run(gridRuns->currentIndex().row());
    const QDateTime selectedStart = selected ? selected->start : QDateTime();
    const QFileInfo current(m_journal.path());
    // The stat is recorded before reading. A write that lands during the read then differs at the
    // next poll and causes another reload.
    m_seenModified = current.lastModified();
    // A missing journal is recorded as -1, the same value poll uses.
    m_seenSize = current.exists() ? current.size() : -1;

    // The journal is asked for the last `days` days, and setRecords filters again by start.
    m_records = m_journal.read(now.addDays(-HistoryModel::days));
    m_runs.setRecords(m_records, now);
    showOnAir(m_records);
    // The selection stays on the run it was on; a new window starts on the newest run.
    const int row = selectedStart.isValid() ? std::max(0, m_runs.rowOf(selectedStart)) : 0;
    if (m_runs.rowCount() > 0) {
        // Both calls are needed: selectionChanged reads the current index, and the highlight
        // follows the selection.
        gridRuns->selectRow(row);
        gridRuns->setCurrentIndex(m_runs.index(row, 0));
    }
    // Called explicitly because currentRowChanged does not fire when the row number stays the same
    // across a reload.
    selectionChanged();
    gridRuns->resizeColumnsToContents();
    // Stretch is set again after sizing, so the Files column still takes the leftover width.
    gridRuns->horizontalHeader()->setSectionResizeMode(HistoryModel::Files, QHeaderView::Stretch);
}

void HistoryWindow::selectionChanged()
{
    // With no runs the current index is invalid, so run is null, the files table empties and the
    // label hides.
    const RunRecord *run = m_runs.run(gridRuns->currentIndex().row());
    m_files.setRun(run);
    const bool failed = run && !run->failure.isEmpty();
    lblFailure->setText(failed ? QStringLiteral("Falha: %1").arg(run->failure) : QString());
    lblFailure->setVisible(failed);
    gridFiles->resizeColumnsToContents();
    gridFiles->horizontalHeader()->setSectionResizeMode(RunFilesModel::Reason, QHeaderView::Stretch);
}

void HistoryWindow::poll()
{
    // A stat of the journal each time; it is read again only when it changed. The folder's state (a
    // publication or a purge without a run) is refreshed with it.
    const QFileInfo current(m_journal.path());
    // -1 for a missing file, so a journal that disappears or appears counts as a change.
    const qint64 size = current.exists() ? current.size() : -1;
    if (size != m_seenSize || current.lastModified() != m_seenModified)
        reload();
    else
        showOnAir(m_records);
}

void HistoryWindow::showOnAir(const QList<RunRecord> &records)
{
    // The station's facts as the tray and the status command gather them: the file is named as the
    // journal named its publication.
    const StationFacts facts = gatherFacts(true, {}, m_folder(), std::nullopt, records, m_now());
    const QString onAir = onAirText(facts.onAir, facts.now);
    // A second line is added only when some files await release.
    lblOnAir->setText(facts.awaitingRelease.isEmpty()
                          ? onAir
                          : onAir + u'\n' + quivel::awaitingReleaseText(facts.awaitingRelease));
}

void HistoryWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every show reads afresh, so a window reopened after a while is current before polling
    // resumes.
    reload();
    m_poll.start();
}

void HistoryWindow::hideEvent(QHideEvent *event)
{
    // Polling stops while hidden, so the journal is not read when nobody sees the window.
    m_poll.stop();
    QWidget::hideEvent(event);
}

} // namespace quivel::ui
