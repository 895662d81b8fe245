#pragma once

#include <QString>

namespace quivel {

// The service's URL encoding, byte for byte: letters, digits and !$'()*-.@_ unchanged, the blank as "+",
// other ASCII as %XX (upper case), the rest as the %XX of its UTF-8 bytes.
QString CodificarURL(const QString &text);

} // namespace quivel
