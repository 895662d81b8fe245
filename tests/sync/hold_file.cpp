// hold_file PATH MILLISECONDS: holds PATH open as a playout system does on Windows (reading, sharing
// reading only), says "held" on stdout, and checks every millisecond meanwhile that the file is there and
// whole (byte for byte what it held). Then it lets go. Exit 0 when every check passed, 1 otherwise.
#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

namespace {

std::vector<char> readWhole(HANDLE file)
{
    std::vector<char> data;
    char buffer[64 * 1024];
    DWORD got = 0;
    ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        data.insert(data.end(), buffer, buffer + got);
    return data;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: hold_file PATH MILLISECONDS\n");
        return 2;
    }
    const wchar_t *path = argv[1];
    const DWORD holdMs = DWORD(std::wcstoul(argv[2], nullptr, 10));
    const HANDLE held = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_file: cannot open the file (error %lu)\n", ::GetLastError());
        return 2;
    }
    const std::vector<char> original = readWhole(held);
    std::printf("held\n");
    std::fflush(stdout);

    unsigned checks = 0, missing = 0, changed = 0;
    const ULONGLONG end = ::GetTickCount64() + holdMs;
    while (::GetTickCount64() < end) {
        const HANDLE look = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (look == INVALID_HANDLE_VALUE) {
            ++missing;
        } else {
            if (readWhole(look) != original)
                ++changed;
            ::CloseHandle(look);
        }
        ++checks;
        ::Sleep(1);
    }
    ::CloseHandle(held);
    std::printf("checks %u missing %u changed %u\n", checks, missing, changed);
    std::fflush(stdout);
    return missing == 0 && changed == 0 && checks > 0 ? 0 : 1;
}
