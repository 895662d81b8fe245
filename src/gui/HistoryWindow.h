#pragma once

#include "gui/HistoryModel.h"
#include "record/Journal.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>

class QLabel;
class QTableView;

namespace quivel::ui {

// "Histórico": what is on air (DORVENTILA.MP3 = which file, since when), the runs of the last 30 days
// newest first, and the files of the selected run with their outcome. It follows the journal while open.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    // folder says where the files are at each look: a folder saved in the settings meanwhile is shown.
    HistoryWindow(const QString &journalPath, std::function<QString()> folder, QWidget *parent = nullptr);

    void setClock(std::function<QDateTime()> now);
    // How often the journal and the folder are looked at while the window is open.
    void setPollInterval(std::chrono::milliseconds interval) { m_poll.setInterval(interval); }
    // Reads the journal and the folder again.
    void reload();

    QLabel *lblOnAir = nullptr;
    QLabel *lblFailure = nullptr; // the selected run's failure, when it failed
    QTableView *gridRuns = nullptr;
    QTableView *gridFiles = nullptr;
    HistoryModel &runs() { return m_runs; }
    RunFilesModel &files() { return m_files; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void poll();
    void selectionChanged();
    void showOnAir(const QList<RunRecord> &records);

    Journal m_journal;
    std::function<QString()> m_folder;
    QList<RunRecord> m_records; // the last 30 days', as last read
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    HistoryModel m_runs;
    RunFilesModel m_files;
    QTimer m_poll;
    QDateTime m_seenModified;
    qint64 m_seenSize = -1;
};

} // namespace quivel::ui
