#include "record/Journal.h"

#include "record/BesideProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace quivel {

Journal::Journal(QString path, qint64 limit) : m_path(std::move(path)), m_limit(limit) {}

QString Journal::pathBeside(const QString &iniPath)
{
    return fileBesideProfile(iniPath, QStringLiteral("journal.jsonl"));
}

QString Journal::olderPath() const
{
    QString older = m_path;
    if (older.endsWith(QLatin1String(".jsonl")))
        older.chop(6);
    return older + QStringLiteral(".1.jsonl");
}

namespace {

// A last line cut short (a power cut mid-write) must not swallow the next record: it starts on a line
// of its own.
bool endsMidLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0 || !file.seek(file.size() - 1))
        return false;
    char last = '\n';
    return file.getChar(&last) && last != '\n';
}

} // namespace

bool Journal::append(const RunRecord &record, QString *error, QString *notRotated) const
{
    return appendJsonLine(record.toJsonLine(), error, notRotated);
}

bool Journal::append(const PublicationNote &note, QString *error, QString *notRotated) const
{
    return appendJsonLine(note.toJsonLine(), error, notRotated);
}

bool Journal::appendJsonLine(QByteArray line, QString *error, QString *notRotated) const
{
    // Appends and the rotation take turns under a short lock: an append-mode write is one piece between
    // processes on a local disk, but not everywhere (Wine, some network shares), and two processes that
    // both find the journal full must not rotate twice and drop a whole file of records. A lock that stays
    // busy (or cannot be made) costs the turn-taking only: the record is appended anyway, without rotating.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    if (lock.tryLock(int(m_rotationWait.count()))) {
        const std::optional<QString> problem = rotateIfFull(line.size());
        if (problem && notRotated)
            *notRotated = *problem;
    }
    if (endsMidLine(m_path))
        line.prepend('\n');
    return appendLine(m_path, line, error);
}

std::optional<QString> Journal::rotateIfFull(qint64 adding) const
{
    if (QFileInfo(m_path).size() + adding <= m_limit)
        return std::nullopt;
    const QString older = olderPath();
    QFile olderFile(older);
    if (olderFile.exists() && !olderFile.remove() && QFileInfo::exists(older))
        return QCoreApplication::translate("Journal", "%1 cannot be replaced: %2")
            .arg(QDir::toNativeSeparators(older), olderFile.errorString());
    QFile current(m_path);
    if (!current.rename(older))
        return QCoreApplication::translate("Journal", "%1 cannot be renamed to %2: %3")
            .arg(QDir::toNativeSeparators(m_path), QDir::toNativeSeparators(older), current.errorString());
    return std::nullopt;
}

QList<RunRecord> Journal::read(const QDateTime &since) const
{
    QList<RunRecord> records;
    for (const QString &path : {olderPath(), m_path}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        qsizetype from = 0;
        while (from < bytes.size()) {
            qsizetype to = bytes.indexOf('\n', from);
            if (to < 0)
                to = bytes.size();
            const QByteArray line = bytes.sliced(from, to - from).trimmed();
            from = to + 1;
            if (line.isEmpty())
                continue;
            if (const std::optional<RunRecord> record = RunRecord::fromJsonLine(line)) {
                if (!since.isValid() || record->start >= since)
                    appendFolding(records, *record);
            } else if (const std::optional<PublicationNote> note = PublicationNote::fromJsonLine(line)) {
                applyPublication(records, *note);
            }
        }
    }
    return records;
}

} // namespace quivel
