#include "base/BoundedText.h"

#include <QStringList>
#include <algorithm>

namespace quivel {

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

} // namespace

QString cutToLength(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    QString cut = text.left(std::max<qsizetype>(0, maxLength - 1));
    if (!cut.isEmpty() && cut.back().isHighSurrogate()) // never half a character
        cut.chop(1);
    return cut + QChar(0x2026);
}

QString boundedLine(const QString &text, qsizetype maxLength)
{
    // Only as much as can be shown is looked at: a text of megabytes costs no more than a short one.
    QString line = cutToLength(text.left(maxLength + 1), maxLength);
    for (QChar &c : line) {
        if (isControl(c.unicode()))
            c = u' ';
    }
    return line;
}

QString boundedLines(const QString &text, qsizetype maxLines, qsizetype maxLength)
{
    QStringList kept;
    qsizetype from = 0;
    while (from <= text.size() && kept.size() < maxLines) {
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0)
            end = text.size();
        // One character more than can be shown tells boundedLine that the line goes on.
        kept.append(boundedLine(text.mid(from, std::min(end - from, maxLength + 1)), maxLength));
        from = end + 1;
    }
    if (from < text.size())
        kept.append(QString(QChar(0x2026)));
    return kept.join(u'\n');
}

QString terminalSafe(const QString &text)
{
    QString safe = text;
    for (QChar &c : safe) {
        const char16_t u = c.unicode();
        if (u != u'\n' && u != u'\t' && isControl(u))
            c = u'?';
    }
    return safe;
}

} // namespace quivel
