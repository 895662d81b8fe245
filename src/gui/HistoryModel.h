#pragma once

#include "record/OnAir.h"
#include "record/RunRecord.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>

namespace quivel::ui {

// The runs of the last 30 days, newest first: when, what started it, the result, the files.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { When, Trigger, Result, Files, ColumnCount };
    static constexpr int days = 30;

    explicit HistoryModel(QObject *parent = nullptr);

    // The journal's records, oldest first as it keeps them; those older than 30 days before now are left out.
    void setRecords(const QList<RunRecord> &records, const QDateTime &now);
    const RunRecord *run(int row) const;
    // The row of the run that started at start, or -1.
    int rowOf(const QDateTime &start) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<RunRecord> m_runs; // newest first
};

// The files of one run, in the order they were listed, with their outcome and why.
class RunFilesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Bytes, Outcome, Reason, ColumnCount };

    explicit RunFilesModel(QObject *parent = nullptr);
    void setRun(const RunRecord *run);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<FileRecord> m_files;
};

// "No ar: DORVENTILA.MP3 = manha.mp3, desde hoje às 06:00", or that nothing is on air.
QString onAirText(const OnAir &onAir, const QDateTime &now);
// "4,50 MB", "512 KB", "10 bytes".
QString sizeText(qint64 bytes);

} // namespace quivel::ui
