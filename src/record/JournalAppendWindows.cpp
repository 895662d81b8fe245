#include "record/Journal.h"

#include <QDir>
#include <string>
#include <windows.h>

namespace quivel {

namespace {
QString lastErrorText()
{
    wchar_t *buffer = nullptr;
    const DWORD size = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        GetLastError(), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    const QString text = size ? QString::fromWCharArray(buffer, int(size)).trimmed() : QString();
    LocalFree(buffer);
    return text;
}
} // namespace

bool appendLine(const QString &path, const QByteArray &line, QString *error)
{
    // Append access alone: the system puts each write at the end of the file as one piece, whatever
    // another process appends meanwhile. Shared for deletion, so a rotation elsewhere is not blocked.
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    HANDLE file =
        CreateFileW(native.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (error)
            *error = lastErrorText();
        return false;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, line.constData(), DWORD(line.size()), &written, nullptr);
    if (!ok && error)
        *error = lastErrorText();
    CloseHandle(file);
    if (ok && written != DWORD(line.size()) && error)
        *error = QStringLiteral("short write (%1 of %2 bytes)").arg(written).arg(line.size());
    return ok && written == DWORD(line.size());
}

} // namespace quivel
