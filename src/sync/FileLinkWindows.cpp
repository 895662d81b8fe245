#include "sync/FileLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <windows.h>

namespace quivel {

namespace {
// Past the classic limit of 260 characters the functions below take only the "\\?\" form, which Qt's
// own file functions use by themselves.
std::wstring nativePath(const QString &path)
{
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.size() >= MAX_PATH - 12 && !native.startsWith(QLatin1String("\\\\?\\"))) {
        if (native.startsWith(QLatin1String("\\\\")))
            native = QLatin1String("\\\\?\\UNC\\") + native.mid(2);
        else
            native.prepend(QLatin1String("\\\\?\\"));
    }
    return native.toStdWString();
}

QString systemMessage(DWORD error)
{
    wchar_t *text = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, int(length)).trimmed()
                             : QCoreApplication::translate("SyncRun", "error %1").arg(error);
    ::LocalFree(text);
    return message;
}
} // namespace

bool makeHardLink(const QString &existingPath, const QString &linkPath)
{
    return ::CreateHardLinkW(nativePath(linkPath).c_str(), nativePath(existingPath).c_str(), nullptr);
}

// MoveFileExW replaces in one step on NTFS. A program that holds the old file open without sharing
// its deletion (a playout system reading it) refuses the replacement: the old file then stays whole. So
// does one that holds the file being renamed, under any of its names (a scanner looking at the saved file).
void replaceByRename(const QString &from, const QString &to)
{
    if (::MoveFileExW(nativePath(from).c_str(), nativePath(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return;
    const DWORD error = ::GetLastError();
    // Access is also denied for a read-only target or a folder without the right to write, which no
    // waiting cures: it counts as held only while one of the two files is open elsewhere.
    const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                      (error == ERROR_ACCESS_DENIED && (fileInUse(to) || fileInUse(from)));
    if (held)
        throw FileHeld(QCoreApplication::translate(
                           "SyncRun", "could not replace %1: another program (the playout "
                                      "system?) holds it open; the file on air stays as it was (%2)")
                           .arg(QDir::toNativeSeparators(to), systemMessage(error)));
    throw Failure(QCoreApplication::translate("SyncRun", "could not replace %1: %2")
                      .arg(QDir::toNativeSeparators(to), systemMessage(error)));
}

// Asking for the right to delete, while sharing everything ourselves, fails only when a handle that
// another program holds does not share deletion.
bool fileInUse(const QString &path)
{
    const HANDLE handle = ::CreateFileW(nativePath(path).c_str(), DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        return false;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

} // namespace quivel
