#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace quivel::text {

#ifdef Q_OS_WIN
// Decodes bytes with the Windows code page that charset names (lower case, as in a Content-Type), for
// where Qt has no decoder of its own for it. Nothing when Windows has no such code page.
std::optional<QString> decodeWithCodePage(const QByteArray &bytes, const QByteArray &charset);
#endif

} // namespace quivel::text
