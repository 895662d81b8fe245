#pragma once

#include <QString>

namespace quivel {

// The name every saved file is also published under, for the playout system.
inline constexpr char publishedFileName[] = "DORVENTILA.MP3";

// Why a name from the server cannot be a file of the destination folder; empty when it is a plain file
// name that is safe on every platform a cfg.ini folder may move to.
QString unsafeNameReason(const QString &name);

} // namespace quivel
