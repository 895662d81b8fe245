#pragma once

#include <QString>

namespace quivel {

// The name every saved file is also published under, for the playout system.
inline constexpr char publishedFileName[] = "DORVENTILA.MP3";

// Throws FileRefused, saying why, unless name is a plain file name that is safe on every platform a
// cfg.ini folder may move to, ends in ".mp3" (any letter case) and does not begin with a dot.
void checkSafeName(const QString &name);

} // namespace quivel
