/*
 * Implements the console helpers for Windows around one test, consoleOf, which tells a real
 * console from a redirected stream and so decides both isTerminal and how writeText writes.
 * Console output goes out as UTF-16 through WriteConsoleW, bypassing the C stream; anything else
 * goes out as UTF-8 bytes through it. readSecretFromTerminal turns off echo on the console input,
 * reads wide characters one at a time up to the newline, and then restores the previous mode.
 */
#include "console/Console.h"

#include <io.h>
#include <windows.h>

namespace quivel::cli {

namespace {
// The console behind stream, or none when it goes to a pipe, a file or the NUL device (which _isatty
// takes for a terminal).
HANDLE consoleOf(std::FILE *stream)
{
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    // GetConsoleMode fails on any handle that is not a console, which is how pipes, files and NUL
    // are told apart.
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}
} // namespace

bool isTerminal(std::FILE *stream)
{
    return consoleOf(stream) != nullptr;
}

void writeText(std::FILE *stream, const QString &text)
{
    // Flushing first keeps text already buffered in the C stream ahead of what WriteConsoleW
    // writes straight to the handle.
    std::fflush(stream);
    if (HANDLE console = consoleOf(stream)) {
        const wchar_t *data = reinterpret_cast<const wchar_t *>(text.utf16());
        // QString::size counts UTF-16 code units, the unit WriteConsoleW's length takes.
        DWORD left = DWORD(text.size());
        while (left > 0) {
            DWORD written = 0;
            // A failed or empty write stops the loop rather than spinning; a partial write
            // advances data and left.
            if (!::WriteConsoleW(console, data, left, &written, nullptr) || written == 0)
                return;
            data += written;
            left -= written;
        }
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

std::optional<QString> readSecretFromTerminal(const QString &prompt)
{
    HANDLE input = consoleOf(stdin);
    if (!input)
        return std::nullopt;
    // Line input stays on, so the console returns the line only after Enter.
    DWORD before = 0;
    ::GetConsoleMode(input, &before);
    ::SetConsoleMode(input, (before & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
    writeText(stderr, prompt);
    QString line;
    bool ended = true;
    wchar_t c = 0;
    DWORD read = 0;
    while (::ReadConsoleW(input, &c, 1, &read, nullptr) && read == 1) {
        if (c == L'\n') {
            ended = false;
            break;
        }
        // Enter arrives as "\r\n": the '\r' is dropped and the '\n' ends the line.
        if (c != L'\r')
            line += QChar(c);
    }
    ::SetConsoleMode(input, before);
    writeText(stderr, QStringLiteral("\n")); // the Enter was not echoed
    // An end of input with nothing read gives nullopt; Enter on an empty line gives an empty
    // string.
    if (ended && line.isEmpty())
        return std::nullopt;
    return line;
}

} // namespace quivel::cli
