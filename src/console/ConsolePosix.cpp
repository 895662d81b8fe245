#include "console/Console.h"

#include <QByteArray>
#include <termios.h>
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

std::optional<QString> readSecretFromTerminal(const QString &prompt)
{
    if (::isatty(STDIN_FILENO) != 1)
        return std::nullopt;
    termios before{};
    const bool quiet = ::tcgetattr(STDIN_FILENO, &before) == 0;
    if (quiet) {
        termios hidden = before;
        hidden.c_lflag &= tcflag_t(~ECHO);
        hidden.c_lflag |= ECHONL; // the Enter still moves to the next line
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    // Asked only once the echo is off: what is typed after the prompt is never shown.
    writeText(stderr, prompt);
    QByteArray line;
    char c = 0;
    bool ended = true;
    while (::read(STDIN_FILENO, &c, 1) == 1) {
        if (c == '\n') {
            ended = false;
            break;
        }
        line += c;
    }
    if (quiet)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
    if (ended && line.isEmpty())
        return std::nullopt;
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace quivel::cli
