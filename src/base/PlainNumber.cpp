/*
 * Accepts 1 to 18 ASCII digits; 18 digits stay below qint64's maximum, so toLongLong cannot
 * overflow.
 */
#include "base/PlainNumber.h"

namespace quivel {

std::optional<qint64> plainNumber(const QByteArray &text)
{
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return text.toLongLong();
}

} // namespace quivel
