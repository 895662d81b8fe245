/*
 * Checks one file name before it is used in the destination folder, and throws FileRefused with
 * the first rule it breaks. The checks run in order: the empty name and folder steps, invalid
 * UTF-16, banned characters, trailing dots or blanks, Windows device names, the published file's
 * name, a byte-length limit, a leading dot, and finally the .mp3 ending.
 */
#include "sync/FileNames.h"

#include "sync/FileRefused.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

namespace quivel {

namespace {

// Leaves room for the suffix of the temporary file that a save goes through.
constexpr qsizetype longestNameBytes = 240;

// Compares the part before the first dot, uppercased and with trailing blanks chopped, so "con
// .txt" and "Nul" are both reserved. A name without a dot gives indexOf -1, and left(-1) keeps the
// whole name.
bool isReservedDeviceName(const QString &name)
{
    // Windows reserves these with any extension, and ignores blanks before the extension.
    QString base = name.left(name.indexOf(u'.')).toUpper();
    while (base.endsWith(u' '))
        base.chop(1);
    static const QStringList fixed{QStringLiteral("CON"),    QStringLiteral("PRN"),
                                   QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                   QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (fixed.contains(base))
        return true;
    if (base.size() == 4 &&
        (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))) {
        const QChar n = base.at(3);
        // COM and LPT count only with a digit 1 to 9 or one of three superscript digits: "COM1" is
        // reserved, while "COM0" and "COM10" pass.
        return (n >= u'1' && n <= u'9') || n == QChar(0xB9) || n == QChar(0xB2) || n == QChar(0xB3);
    }
    return false;
}

} // namespace

void checkSafeName(const QString &name)
{
    if (name.isEmpty())
        throw FileRefused(QCoreApplication::translate("FileNames", "the name is empty"));
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        throw FileRefused(QCoreApplication::translate("FileNames", "the name is a folder step"));
    if (!name.isValidUtf16())
        throw FileRefused(QCoreApplication::translate("FileNames", "the name is not valid text"));
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'/' || u == u'\\')
            throw FileRefused(QCoreApplication::translate("FileNames", "the name holds a path separator"));
        // Bans the C0 controls, plus DEL through the C1 range (0x7F to 0x9F).
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            throw FileRefused(QCoreApplication::translate("FileNames", "the name holds a control character"));
        if (QStringView(u"<>:\"|?*").contains(c))
            throw FileRefused(QCoreApplication::translate(
                "FileNames", "the name holds a character that Windows forbids in file names"));
    }
    // Windows drops trailing dots and blanks from file names, so such a name would not stay the
    // one that was asked for.
    if (name.endsWith(u'.') || name.endsWith(u' '))
        throw FileRefused(QCoreApplication::translate("FileNames", "the name ends with a dot or a blank"));
    if (isReservedDeviceName(name))
        throw FileRefused(
            QCoreApplication::translate("FileNames", "the name is reserved for a device on Windows"));
    // Compared without case, because on Windows folders "X.MP3" and "x.mp3" are the same file.
    if (name.compare(QLatin1String(publishedFileName), Qt::CaseInsensitive) == 0)
        throw FileRefused(QCoreApplication::translate("FileNames", "the name is that of the published file"));
    // Counts UTF-8 bytes, not characters: 80 three-byte characters make 240 bytes and pass, while
    // 81 make 243 and fail.
    if (name.toUtf8().size() > longestNameBytes)
        throw FileRefused(QCoreApplication::translate("FileNames", "the name is too long"));
    // The destination may be a home folder: the service decides the audio, never a shell's start-up file
    // or a program.
    if (name.startsWith(u'.'))
        throw FileRefused(
            QCoreApplication::translate("FileNames", "the name begins with a dot (a hidden file)"));
    if (!name.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive))
        throw FileRefused(QCoreApplication::translate("FileNames", "the name does not end in .mp3"));
}

} // namespace quivel
