#pragma once

#include "base/PublishedName.h"

#include <QString>

namespace quivel {

// Throws FileRefused, saying why, unless name is a plain file name that is safe on every platform a
// cfg.ini folder may move to, ends in ".mp3" (any letter case) and does not begin with a dot.
void checkSafeName(const QString &name);

} // namespace quivel
