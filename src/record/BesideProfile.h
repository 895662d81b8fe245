#pragma once

#include <QString>

namespace quivel {

// A state file of a profile, in cfg.ini's folder: name beside "cfg.ini" (any letter case), and
// "<base>.<name>" beside a profile file of another name, so that two profiles in one folder keep theirs
// apart.
QString fileBesideProfile(const QString &iniPath, const QString &name);

} // namespace quivel
