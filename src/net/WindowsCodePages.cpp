/*
 * Decodes text with a Windows code page chosen by charset name, on Windows builds only. The name
 * is first looked up in a fixed table of declared names; failing that, a number is taken from a
 * "windows-", "x-cp", "cp" or "ibm" prefix. decodeWithCodePage accepts the page only if Windows
 * reports it valid. It then converts in two calls to MultiByteToWideChar, the first for the length
 * and the second for the text.
 */
#include "net/WindowsCodePages.h"

#ifdef Q_OS_WIN

#include <cstring>
#include <windows.h>

namespace quivel::text {

namespace {

// One table row: a lower-case charset name and the code page it maps to.
struct NamedCodePage {
    const char *name;
    UINT codePage;
};

// The IANA names servers declare, with the code page Windows decodes them with.
constexpr NamedCodePage namedCodePages[] = {
    {"iso-8859-2", 28592},  {"iso-8859-3", 28593},   {"iso-8859-4", 28594},
    {"iso-8859-5", 28595},  {"iso-8859-6", 28596},   {"iso-8859-7", 28597},
    {"iso-8859-8", 28598},  {"iso-8859-8-i", 38598}, {"iso-8859-9", 28599},
    {"iso-8859-13", 28603}, {"iso-8859-15", 28605},  {"latin-9", 28605},
    {"koi8-r", 20866},      {"koi8-u", 21866},       {"shift_jis", 932},
    {"shift-jis", 932},     {"sjis", 932},           {"windows-31j", 932},
    {"euc-jp", 20932},      {"iso-2022-jp", 50220},  {"gb2312", 936},
    {"gbk", 936},           {"gb18030", 54936},      {"big5", 950},
    {"euc-kr", 949},        {"ks_c_5601-1987", 949}, {"tis-620", 874},
    {"macintosh", 10000},   {"x-mac-roman", 10000},  {"utf-7", 65000},
    {"ibm437", 437},        {"ibm850", 850},         {"ibm852", 852},
    {"ibm866", 866},        {"cp866", 866},          {"us-ascii", 20127},
};

// "windows-1250", "cp1250", "ibm850", "x-cp1250": the number is the code page.
UINT numberedCodePage(const QByteArray &charset)
{
    // The first prefix that matches decides: "cpfoo" yields 0 without trying "ibm", and "cp1250"
    // yields 1250.
    for (const char *prefix : {"windows-", "x-cp", "cp", "ibm"}) {
        if (!charset.startsWith(prefix))
            continue;
        bool ok = false;
        // An empty or non-numeric rest fails toUInt, and the result is 0, meaning no code page.
        const uint number = charset.mid(qsizetype(std::strlen(prefix))).toUInt(&ok);
        return ok ? UINT(number) : 0;
    }
    return 0;
}

UINT codePageOf(const QByteArray &charset)
{
    // Names must match exactly, so callers pass the charset in lower case; the table wins over the
    // numbered prefixes.
    for (const NamedCodePage &entry : namedCodePages) {
        if (charset == entry.name)
            return entry.codePage;
    }
    return numberedCodePage(charset);
}

} // namespace

std::optional<QString> decodeWithCodePage(const QByteArray &bytes, const QByteArray &charset)
{
    const UINT codePage = codePageOf(charset);
    // A name with no page, or a page this Windows does not have, gives nothing so the caller can
    // choose another decoder.
    if (codePage == 0 || !IsValidCodePage(codePage))
        return std::nullopt;
    // Empty input becomes empty text here because MultiByteToWideChar fails on a zero length.
    if (bytes.isEmpty())
        return QString();
    const int size = int(bytes.size());
    // Flags 0: invalid byte sequences are replaced rather than making the call fail.
    const int needed = MultiByteToWideChar(codePage, 0, bytes.constData(), size, nullptr, 0);
    if (needed <= 0)
        return std::nullopt;
    QString text(needed, Qt::Uninitialized);
    const int written = MultiByteToWideChar(codePage, 0, bytes.constData(), size,
                                            reinterpret_cast<wchar_t *>(text.data()), needed);
    if (written <= 0)
        return std::nullopt;
    // Trims the string in case the second call wrote fewer characters than the first reported.
    text.resize(written);
    return text;
}

} // namespace quivel::text

#endif
