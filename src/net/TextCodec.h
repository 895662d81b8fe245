#pragma once

#include <QByteArray>
#include <QString>

namespace quivel::text {

// Windows-1252, the 8-bit encoding of cfg.ini on every platform. Characters it cannot carry become '?'.
QByteArray toCp1252(const QString &text);
QString fromCp1252(const QByteArray &bytes);
// True when every character of text has a Windows-1252 byte.
bool fitsCp1252(const QString &text);

// Decodes an HTTP text body by the charset it declares: the Content-Type charset parameter, overridden
// for an HTML answer by its <meta> charset and for an XML answer by its XML declaration; ISO-8859-1 when
// nothing is declared. Any charset the platform knows by name is honoured; unknown names fall back to
// ISO-8859-1.
QString decodeBody(const QByteArray &body, const QByteArray &contentType);

} // namespace quivel::text
