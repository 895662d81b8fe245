#pragma once

#include <QString>

namespace quivel {

// The version of this build, four numbers ("major.minor.patch.tweak"): the project's version in
// CMakeLists.txt, written into one generated source (Version.cpp.in) so that a new version rebuilds that
// file alone.
QString version();

} // namespace quivel
