#pragma once

#include <QString>
#include <cstdio>

namespace quivel::cli {

// Whether stream is a terminal (a Windows console), where progress is drawn over one line.
bool isTerminal(std::FILE *stream);

// Writes text whole to stream and flushes it: UTF-8 to terminals, pipes and files alike, except on a
// Windows console, which takes UTF-16 whatever its code page.
void writeText(std::FILE *stream, const QString &text);

} // namespace quivel::cli
