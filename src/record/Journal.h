#pragma once

#include "record/RunRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace quivel {

// The record of past runs beside a profile's cfg.ini: one JSON object a line, appended with one write,
// so that the application and the companion can both append at once. It is kept to two files: when the
// current one passes the limit it becomes the older one ("journal.1.jsonl") and the older one is dropped.
class Journal {
public:
    static constexpr qint64 defaultLimit = 1024 * 1024;

    explicit Journal(QString path, qint64 limit = defaultLimit);

    // "journal.jsonl" beside cfg.ini; a profile file with another name gets "<name>.journal.jsonl", so two
    // profiles in one folder keep their own.
    static QString pathBeside(const QString &iniPath);

    const QString &path() const { return m_path; }
    QString olderPath() const;

    // Appends one record; false with the reason when it could not be written. Never throws. A full journal
    // that could not be turned over (its older file cannot be replaced) still gets the record, and
    // notRotated, when given, says why: it grows until that is put right.
    bool append(const RunRecord &record, QString *error = nullptr, QString *notRotated = nullptr) const;
    // The same for the note of a waiting file's publication.
    bool append(const PublicationNote &note, QString *error = nullptr, QString *notRotated = nullptr) const;
    // The records whose start is at or after `since` (all for an invalid one), oldest first, runs that
    // repeated the one before's failure folded into it (RunRecord::repeats), the notes of publications
    // applied to the records of the files they name. Lines that do not parse (a record torn by a power cut)
    // are skipped.
    QList<RunRecord> read(const QDateTime &since = {}) const;

    // How long an append waits for another process's append or rotation; busy longer, it appends without
    // rotating.
    void setRotationWait(std::chrono::milliseconds wait) { m_rotationWait = wait; }

private:
    bool appendJsonLine(QByteArray line, QString *error, QString *notRotated) const;
    // Called with the journal's lock held; why the rotation failed, nothing when it was not needed or done.
    std::optional<QString> rotateIfFull(qint64 adding) const;

    QString m_path;
    qint64 m_limit;
    std::chrono::milliseconds m_rotationWait{2000};
};

// One write of the whole line in append mode (atomic between processes on a local disk), then flushed to
// the system. Per platform.
bool appendLine(const QString &path, const QByteArray &line, QString *error);

} // namespace quivel
