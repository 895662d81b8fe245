#include "net/TextCodec.h"

#include "net/WindowsCodePages.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <array>
#include <optional>

namespace quivel::text {

namespace {

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves undefined map to the C1 control of
// the same value, as Windows itself does, so every byte survives a round trip.
constexpr std::array<char16_t, 32> cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte of c in Windows-1252, or -1 when it has none.
int cp1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (std::size_t i = 0; i < cp1252High.size(); ++i) {
        if (cp1252High[i] == c)
            return int(0x80 + i);
    }
    return -1;
}

// One character for each byte, as the single-byte charsets decode.
template <typename CharOf> QString decodeEachByte(const QByteArray &bytes, CharOf charOf)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (const char b : bytes)
        *dst++ = charOf(static_cast<unsigned char>(b));
    return out;
}

QString decodeAscii(const QByteArray &bytes)
{
    return decodeEachByte(bytes, [](unsigned char u) {
        return u < 0x80 ? QChar(char16_t(u)) : QChar(QChar::ReplacementCharacter);
    });
}

QString decodeUtf16(const QByteArray &bytes, QStringConverter::Encoding declared)
{
    QStringConverter::Encoding encoding = declared;
    if (declared == QStringConverter::Utf16) {
        // Without a byte-order mark UTF-16 is big-endian.
        encoding = QStringConverter::Utf16BE;
        if (bytes.startsWith("\xFF\xFE"))
            encoding = QStringConverter::Utf16LE;
    }
    QStringDecoder decoder(encoding);
    return decoder.decode(bytes);
}

QByteArray normalisedName(QByteArray name)
{
    name = name.trimmed().toLower();
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
        name = name.mid(1, name.size() - 2).trimmed();
    return name;
}

QString decodeAs(const QByteArray &bytes, const QByteArray &charset)
{
    const QByteArray name = normalisedName(charset);
    if (name == "utf-8" || name == "utf8")
        return QStringDecoder(QStringConverter::Utf8).decode(bytes);
    if (name == "windows-1252" || name == "cp1252" || name == "x-cp1252")
        return fromCp1252(bytes);
    if (name == "us-ascii" || name == "ascii")
        return decodeAscii(bytes);
    if (name == "utf-16" || name == "utf16")
        return decodeUtf16(bytes, QStringConverter::Utf16);
    if (name == "utf-16le")
        return decodeUtf16(bytes, QStringConverter::Utf16LE);
    if (name == "utf-16be")
        return decodeUtf16(bytes, QStringConverter::Utf16BE);
    if (name.isEmpty() || name == "iso-8859-1" || name == "latin1")
        return QString::fromLatin1(bytes);
    // Every other charset by its name: ICU knows them where Qt has it; elsewhere the system's code pages.
    if (QStringDecoder decoder(name.constData()); decoder.isValid())
        return decoder.decode(bytes);
#ifdef Q_OS_WIN
    if (const std::optional<QString> text = decodeWithCodePage(bytes, name))
        return *text;
#endif
    // A name nobody knows: one byte, one character.
    return QString::fromLatin1(bytes);
}

QByteArray parameter(const QByteArray &contentType, const QByteArray &wanted)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype eq = parts[i].indexOf('=');
        if (eq < 0)
            continue;
        if (parts[i].left(eq).trimmed().toLower() == wanted)
            return normalisedName(parts[i].mid(eq + 1));
    }
    return {};
}

QByteArray mediaType(const QByteArray &contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    return contentType.left(semicolon < 0 ? contentType.size() : semicolon).trimmed().toLower();
}

// The encoding named by an XML declaration at the very start of the body.
QByteArray xmlDeclarationEncoding(const QByteArray &body)
{
    static const QRegularExpression declaration(QStringLiteral(
        R"(^(?:\x{EF}\x{BB}\x{BF})?\s*<\?xml\s[^>]*?\bencoding\s*=\s*["']([A-Za-z0-9._:\-]+)["'])"));
    const QString head = QString::fromLatin1(body.left(1024));
    const QRegularExpressionMatch match = declaration.match(head);
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

// The charset of the first <meta> tag that declares one, either as charset="..." or inside
// http-equiv's content="text/html; charset=...".
QByteArray htmlMetaCharset(const QByteArray &body)
{
    static const QRegularExpression metaTag(QStringLiteral(R"(<meta\b[^>]*>)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression charsetValue(
        QStringLiteral(R"(\bcharset\s*=\s*["']?\s*([A-Za-z0-9._:\-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromLatin1(body);
    QRegularExpressionMatchIterator tags = metaTag.globalMatch(text);
    while (tags.hasNext()) {
        const QRegularExpressionMatch tag = tags.next();
        const QRegularExpressionMatch value = charsetValue.match(tag.capturedView(0));
        if (value.hasMatch())
            return value.captured(1).toLatin1();
    }
    return {};
}

bool isXmlType(const QByteArray &type)
{
    return type.endsWith("/xml") || type.endsWith("+xml");
}

bool isHtmlType(const QByteArray &type)
{
    return type == "text/html" || type == "application/xhtml+xml";
}

} // namespace

QByteArray toCp1252(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode()))
            ++i; // one character, one question mark
        const int byte = cp1252Byte(c);
        out += byte < 0 ? '?' : char(byte);
    }
    return out;
}

QString fromCp1252(const QByteArray &bytes)
{
    return decodeEachByte(bytes, [](unsigned char u) {
        return (u >= 0x80 && u <= 0x9F) ? QChar(cp1252High[u - 0x80]) : QChar(char16_t(u));
    });
}

bool fitsCp1252(const QString &text)
{
    for (const QChar c : text) {
        if (cp1252Byte(c.unicode()) < 0)
            return false;
    }
    return true;
}

QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    // A declaration inside the document wins over the header for the kinds of document that carry one.
    const QByteArray type = mediaType(contentType);
    QByteArray charset;
    if (type.isEmpty() || isXmlType(type) || type == "application/xhtml+xml")
        charset = xmlDeclarationEncoding(body);
    if (charset.isEmpty() && (type.isEmpty() || isHtmlType(type)))
        charset = htmlMetaCharset(body);
    if (charset.isEmpty())
        charset = parameter(contentType, "charset");
    return decodeAs(body, charset);
}

} // namespace quivel::text
