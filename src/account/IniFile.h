#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace quivel {

// cfg.ini access with the rules of the Windows private-profile functions, so that files written by
// existing installations read and write exactly as before. Every call opens the file anew and holds
// nothing between calls. 8-bit files are Windows-1252; a file that starts with a UTF-16LE byte-order
// mark is read and written as UTF-16LE.
class IniFile {
public:
    explicit IniFile(QString path) : m_path(std::move(path)) {}

    const QString &path() const { return m_path; }

    // The value of key in section, or defaultValue when the file, the section or the key is absent or
    // the file cannot be read.
    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // The value as readString reads it, or nothing when the file, the section or the key is absent.
    std::optional<QString> value(const QString &section, const QString &key) const;

    // Writes key=value into section, creating the file, the section or the key as needed and leaving
    // every other line byte for byte. A line break or NUL in value is written as a blank, so that one
    // value never becomes several lines. Throws quivel::Failure("Unable to write to <path>") on failure.
    void writeString(const QString &section, const QString &key, const QString &value) const;
    // Writes several keys of one section, as writeString would one after the other, in a single
    // replacement of the file: either every key is written or the file is left as it was.
    void writeStrings(const QString &section, const QList<std::pair<QString, QString>> &entries) const;

    // Whether the file carries value as it is: an 8-bit file (or none yet) only Windows-1252, a UTF-16LE
    // file any text. Line breaks and NUL, which writeString turns into blanks, are not asked about here.
    bool carries(const QString &value) const;

    // What readString gives back for a value written as stored.
    static QString valueAsRead(const QString &stored);

private:
    QString m_path;
};

} // namespace quivel
