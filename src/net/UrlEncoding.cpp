/*
 * Percent-encodes text for the service. Each UTF-16 unit is kept, turned into '+', or written as
 * uppercase %XX of its UTF-8 bytes, and a surrogate pair is first joined into one code point.
 */
#include "net/UrlEncoding.h"

namespace quivel {

namespace {

bool isKeptAsIs(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
        return true;
    switch (c) {
    case u'!':
    case u'$':
    case u'\'':
    case u'(':
    case u')':
    case u'*':
    case u'-':
    case u'.':
    case u'@':
    case u'_':
        return true;
    default:
        return false;
    }
}

void appendPercent(QString &out, unsigned byte)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    out += QLatin1Char('%');
    out += QLatin1Char(hex[(byte >> 4) & 0xF]);
    out += QLatin1Char(hex[byte & 0xF]);
}

void appendUtf8(QString &out, char32_t cp)
{
    // cp is at least 0x80 here, so the one-byte form never occurs; é (U+00E9) gives 0xC3 0xA9,
    // written %C3%A9.
    if (cp < 0x800) {
        appendPercent(out, 0xC0 | (cp >> 6));
        appendPercent(out, 0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        appendPercent(out, 0xE0 | (cp >> 12));
        appendPercent(out, 0x80 | ((cp >> 6) & 0x3F));
        appendPercent(out, 0x80 | (cp & 0x3F));
    } else {
        // Only code points from a surrogate pair reach this branch, and they are at most 0x10FFFF,
        // so four bytes always suffice.
        appendPercent(out, 0xF0 | (cp >> 18));
        appendPercent(out, 0x80 | ((cp >> 12) & 0x3F));
        appendPercent(out, 0x80 | ((cp >> 6) & 0x3F));
        appendPercent(out, 0x80 | (cp & 0x3F));
    }
}

} // namespace

QString CodificarURL(const QString &text)
{
    QString out;
    out.reserve(text.size() * 3);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (isKeptAsIs(c)) {
            out += QChar(c);
        } else if (c == u' ') {
            out += QLatin1Char('+');
        } else if (c < 0x80) {
            // The remaining ASCII: '/' becomes %2F and '+' becomes %2B, which keeps a literal plus
            // apart from an encoded blank.
            appendPercent(out, c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n &&
                   QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(c, text.at(i + 1).unicode()));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            // A lone half of a pair has no UTF-8 form; the replacement character keeps the value well-formed.
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

} // namespace quivel
