#pragma once

#include <QString>
#include <cstdio>
#include <optional>

namespace quivel::cli {

// Whether stream is a terminal (a Windows console), where progress is drawn over one line.
bool isTerminal(std::FILE *stream);

// Writes text whole to stream and flushes it: UTF-8 to terminals, pipes and files alike, except on a
// Windows console, which takes UTF-16 whatever its code page.
void writeText(std::FILE *stream, const QString &text);

// Asks for a secret on the terminal: the prompt on stderr, one line read from stdin without echo.
// nullopt when stdin is no terminal (a pipe, a file, a service) or the input ended.
std::optional<QString> readSecretFromTerminal(const QString &prompt);

} // namespace quivel::cli
