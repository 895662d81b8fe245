#pragma once

#include <QByteArray>
#include <optional>

namespace quivel {

// A non-negative number written with digits only, as HTTP's byte ranges are: no sign, no blanks inside,
// at most 18 digits so that it cannot overflow. Nothing for anything else.
std::optional<qint64> plainNumber(const QByteArray &text);

} // namespace quivel
