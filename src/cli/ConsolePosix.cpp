/*
 * Tells whether a stream is a terminal and writes QString text to it as UTF-8, flushing after each
 * write.
 */
#include "cli/Console.h"

#include <unistd.h>

namespace quivel::cli {

bool isTerminal(std::FILE *stream)
{
    return ::isatty(::fileno(stream)) == 1;
}

void writeText(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace quivel::cli
