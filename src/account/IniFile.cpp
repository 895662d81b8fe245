#include "account/IniFile.h"

#include "base/Failure.h"
#include "net/TextCodec.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QThread>
#include <QtEndian>
#include <optional>

namespace quivel {
namespace {

const QByteArray utf16Bom("\xFF\xFE", 2);

// One line of the file. Lines the write does not change are written back from raw, so comments, other
// sections and bytes no code page can carry survive exactly.
struct Line {
    QString text;   // decoded, without its line break
    QString eol;    // "\r\n", "\n" or "" for a last line without a break
    QByteArray raw; // the line's bytes in the file, line break included
};

struct Document {
    bool utf16 = false;
    QList<Line> lines;
    QByteArray tail; // a lone trailing byte of a UTF-16 file, kept as it was

    QByteArray encode(const QString &text) const
    {
        if (!utf16)
            return text::toCp1252(text);
        QByteArray out(text.size() * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i)
            qToLittleEndian<quint16>(text.at(i).unicode(), out.data() + 2 * i);
        return out;
    }

    QString decode(const QByteArray &bytes) const
    {
        if (!utf16)
            return text::fromCp1252(bytes);
        QString out(bytes.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < out.size(); ++i)
            out[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + 2 * i));
        return out;
    }

    // The line break new lines get: the file's own, CRLF for a file that has none yet.
    QString newLineBreak() const
    {
        for (const Line &line : lines)
            if (!line.eol.isEmpty())
                return line.eol;
        return QStringLiteral("\r\n");
    }

    Line makeLine(const QString &text, const QString &eol) const { return {text, eol, encode(text + eol)}; }

    QByteArray serialize() const
    {
        QByteArray out = utf16 ? utf16Bom : QByteArray();
        for (const Line &line : lines)
            out += line.raw;
        return out + tail;
    }
};

Document parse(const QByteArray &bytes)
{
    Document doc;
    QByteArray body = bytes;
    if (bytes.startsWith(utf16Bom)) {
        doc.utf16 = true;
        body = bytes.mid(2);
        if (body.size() % 2) {
            doc.tail = body.right(1);
            body.chop(1);
        }
    }
    const int unit = doc.utf16 ? 2 : 1;
    const auto isLineFeed = [&](qsizetype at) {
        return body.at(at) == '\n' && (unit == 1 || body.at(at + 1) == '\0');
    };
    const auto isCarriageReturn = [&](qsizetype at) {
        return at >= 0 && body.at(at) == '\r' && (unit == 1 || body.at(at + 1) == '\0');
    };
    qsizetype start = 0;
    while (start < body.size()) {
        qsizetype end = start;
        while (end < body.size() && !isLineFeed(end))
            end += unit;
        Line line;
        qsizetype textEnd = end;
        if (end < body.size()) {
            const bool crlf = end - unit >= start && isCarriageReturn(end - unit);
            line.eol = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
            if (crlf)
                textEnd -= unit;
            end += unit;
        }
        line.raw = body.mid(start, end - start);
        line.text = doc.decode(body.mid(start, textEnd - start));
        doc.lines.append(line);
        start = end;
    }
    return doc;
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Names compare like the private-profile functions do: ASCII letters without regard to case, every
// other character exactly.
bool sameName(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (qsizetype i = 0; i < a.size(); ++i)
        if (fold(a.at(i).unicode()) != fold(b.at(i).unicode()))
            return false;
    return true;
}

std::optional<QString> sectionName(const QString &text)
{
    const QString trimmed = trimBlanks(text);
    if (!trimmed.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = trimmed.lastIndexOf(u']');
    if (close < 0)
        return std::nullopt;
    return trimBlanks(trimmed.mid(1, close - 1));
}

struct Entry {
    QString name;
    QString value;
};

std::optional<Entry> entryOf(const QString &text)
{
    const QString trimmed = trimBlanks(text);
    if (trimmed.startsWith(u';') || trimmed.startsWith(u'['))
        return std::nullopt;
    const qsizetype equals = trimmed.indexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    QString value = trimBlanks(trimmed.mid(equals + 1));
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == u'"' || value.front() == u'\''))
        value = value.mid(1, value.size() - 2);
    return Entry{trimBlanks(trimmed.left(equals)), value};
}

struct Location {
    qsizetype header = -1;    // the first header of the section, -1 when absent
    qsizetype key = -1;       // the first line of the key in that section, -1 when absent
    qsizetype lastEntry = -1; // the section's last key line, -1 when it has none
};

Location locate(const Document &doc, const QString &section, const QString &key)
{
    Location at;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const std::optional<QString> name = sectionName(doc.lines[i].text);
        if (at.header < 0) {
            if (name && sameName(*name, section))
                at.header = i;
            continue;
        }
        if (name)
            break;
        if (const std::optional<Entry> entry = entryOf(doc.lines[i].text)) {
            at.lastEntry = i;
            if (at.key < 0 && sameName(entry->name, key))
                at.key = i;
        }
    }
    return at;
}

// A line ending the file without a break gets one before anything is added after it.
void terminate(Document &doc, qsizetype index)
{
    Line &line = doc.lines[index];
    if (line.eol.isEmpty()) {
        line.eol = doc.newLineBreak();
        line.raw += doc.encode(line.eol);
    }
}

// A line break would turn one value into several lines, and the rest into keys of their own.
QString oneLine(QString value)
{
    for (QChar &c : value)
        if (c == u'\r' || c == u'\n' || c == u'\0')
            c = u' ';
    return value;
}

void setEntry(Document &doc, const QString &section, const QString &key, const QString &value)
{
    const QString newLine = key + u'=' + value;
    const QString eol = doc.newLineBreak();
    const Location at = locate(doc, section, key);
    if (at.key >= 0) {
        Line &line = doc.lines[at.key];
        // The file's own spelling of the name stays.
        line = doc.makeLine(entryOf(line.text)->name + u'=' + value, line.eol);
    } else if (at.header >= 0) {
        const qsizetype after = at.lastEntry >= 0 ? at.lastEntry : at.header;
        terminate(doc, after);
        doc.lines.insert(after + 1, doc.makeLine(newLine, eol));
    } else {
        if (!doc.lines.isEmpty())
            terminate(doc, doc.lines.size() - 1);
        doc.lines.append(doc.makeLine(u'[' + section + u']', eol));
        doc.lines.append(doc.makeLine(newLine, eol));
    }
}

bool hasNoWriteBit(const QString &path)
{
    // WriteUser says what this process may do, which for an administrator is everything; the file's
    // own bits say whether it was made read-only.
    const QFileDevice::Permissions writeBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !(QFile::permissions(path) & writeBits);
}

} // namespace

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    return value(section, key).value_or(defaultValue);
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const Document doc = parse(file.readAll());
    const Location at = locate(doc, section, key);
    if (at.key < 0)
        return std::nullopt;
    return entryOf(doc.lines[at.key].text)->value;
}

bool IniFile::carries(const QString &value) const
{
    if (text::fitsCp1252(value))
        return true;
    QFile file(m_path);
    return file.open(QIODevice::ReadOnly) && file.read(utf16Bom.size()) == utf16Bom;
}

QString IniFile::valueAsRead(const QString &stored)
{
    return entryOf(QStringLiteral("k=") + oneLine(stored))->value;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value) const
{
    writeStrings(section, {{key, value}});
}

void IniFile::writeStrings(const QString &section, const QList<std::pair<QString, QString>> &entries) const
{
    const Failure failure(QStringLiteral("Unable to write to ") + QFileInfo(m_path).absoluteFilePath());

    Document doc;
    const QFileInfo info(m_path);
    if (info.exists()) {
        // Windows refuses a read-only file even to its administrator; so do we, for the same files.
        if (!info.isFile() || hasNoWriteBit(m_path))
            throw failure;
        QFile file(m_path);
        // Writing over a file that cannot be read would lose everything else in it.
        if (!file.open(QIODevice::ReadOnly))
            throw failure;
        doc = parse(file.readAll());
    }

    // Every key goes into the same document, so the file is replaced once: a crash never leaves some
    // keys new and others old.
    for (const auto &[key, value] : entries)
        setEntry(doc, section, key, oneLine(value));

    const QByteArray bytes = doc.serialize();
    // On Windows a file the other program has open, reading what was saved, cannot be replaced; it holds
    // it for a moment only, so the replacement is tried again for a while before the save fails.
    const QDeadlineTimer patience(std::chrono::seconds(2));
    for (;;) {
        QSaveFile out(m_path);
        // A cfg.ini the user may write in a folder they may not (a profile under /etc, a program folder)
        // is rewritten in place, as the private-profile functions do; everywhere else the save is atomic.
        out.setDirectWriteFallback(true);
        if (!out.open(QIODevice::WriteOnly))
            throw failure;
#ifdef Q_OS_UNIX
        // The file holds the scrambled password, which anyone could unscramble: a new one is its owner's
        // alone. One that exists keeps its permissions here; the profile closes it before a save that
        // holds a password.
        if (!info.exists())
            out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
        // The flush is checked before the commit: a full disk must fail the save, not put a short file in
        // the place of the whole one.
        if (out.write(bytes) != bytes.size() || !out.flush())
            throw failure;
        if (out.commit())
            return;
        if (patience.hasExpired())
            break;
        QThread::msleep(20);
    }
    throw failure;
}

} // namespace quivel
