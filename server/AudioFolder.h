#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace quivel::server {

// The folder of published audio. Only plain *.mp3 files directly inside it are listed or served.
class AudioFolder {
public:
    explicit AudioFolder(QString path) : m_path(std::move(path)) {}

    // Names of the MP3 files written later than since (all of them without since), oldest first, so that
    // the client publishes the newest one last.
    QStringList newerThan(const std::optional<QDateTime> &since) const;

    // The file to serve for a requested name, or empty when the name is unsafe or no such file exists.
    QString fileFor(const QString &name) const;

    static bool isPlainName(const QString &name);

private:
    QString m_path;
};

} // namespace quivel::server
