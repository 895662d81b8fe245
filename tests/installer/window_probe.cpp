// The installer test's eyes and hands on another program's windows under Wine
// (scripts/test-windows-installer): what an installer page or a message box says, and a press of one of
// its buttons. Buttons are named by their control id (a message box's "Sim" is IDYES, 6), so the test
// does not depend on the language Windows gives its own buttons.
//
//   window_probe texts TITLE       prints each visible window titled TITLE (blanks around a title do not
//                                  count): "window\t<class>", then "<id>\t<class>\t<text>" for each
//                                  visible control with a text, each line of a text on a line of its own
//                                  (UTF-8)
//   window_probe press TITLE ID    presses the enabled button ID in a visible, enabled window titled TITLE
// Exit status: 0 done, 2 wrong use, 3 no such window, 4 no such button.

#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// A control of another process answers WM_GETTEXT; GetWindowText would only read a top-level caption.
// A window that does not answer within the time counts as one without a text.
std::wstring textOf(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, 5000, &copied))
        return {};
    text.resize(copied);
    return text;
}

std::wstring classOf(HWND window)
{
    wchar_t name[256] = {};
    const int length = GetClassNameW(window, name, 256);
    return std::wstring(name, length > 0 ? length : 0);
}

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// NSIS ends the title of some pages with a blank (the caption, then a blank page caption).
std::wstring trimmed(const std::wstring &text)
{
    const auto first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

struct Search {
    std::wstring title;
    std::vector<HWND> found;
};

BOOL CALLBACK collectTitled(HWND window, LPARAM data)
{
    auto *search = reinterpret_cast<Search *>(data);
    if (IsWindowVisible(window) && trimmed(textOf(window)) == trimmed(search->title))
        search->found.push_back(window);
    return TRUE;
}

BOOL CALLBACK collectChild(HWND window, LPARAM data)
{
    reinterpret_cast<std::vector<HWND> *>(data)->push_back(window);
    return TRUE;
}

std::vector<HWND> windowsTitled(const std::wstring &title)
{
    Search search{title, {}};
    EnumWindows(collectTitled, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Every descendant, in the order Windows keeps them (a page's controls sit in a dialog inside the window).
std::vector<HWND> controlsOf(HWND window)
{
    std::vector<HWND> controls;
    EnumChildWindows(window, collectChild, reinterpret_cast<LPARAM>(&controls));
    return controls;
}

void print(const std::string &line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

int printTexts(const std::wstring &title)
{
    const std::vector<HWND> windows = windowsTitled(title);
    if (windows.empty())
        return 3;
    for (HWND window : windows) {
        print("window\t" + utf8(classOf(window)));
        for (HWND control : controlsOf(window)) {
            if (!IsWindowVisible(control))
                continue;
            const std::wstring text = textOf(control);
            if (text.empty())
                continue;
            const std::string head =
                std::to_string(GetDlgCtrlID(control)) + '\t' + utf8(classOf(control)) + '\t';
            std::size_t start = 0;
            while (start <= text.size()) {
                std::size_t end = text.find(L'\n', start);
                if (end == std::wstring::npos)
                    end = text.size();
                std::wstring line = text.substr(start, end - start);
                if (!line.empty() && line.back() == L'\r')
                    line.pop_back();
                print(head + utf8(line));
                start = end + 1;
            }
        }
    }
    std::fflush(stdout);
    return 0;
}

int press(const std::wstring &title, int id)
{
    const std::vector<HWND> windows = windowsTitled(title);
    if (windows.empty())
        return 3;
    for (HWND window : windows) {
        // A window a modal one holds (the wizard under its message box) takes no clicks from a person.
        if (!IsWindowEnabled(window))
            continue;
        for (HWND control : controlsOf(window)) {
            if (GetDlgCtrlID(control) != id || !IsWindowVisible(control) || !IsWindowEnabled(control) ||
                _wcsicmp(classOf(control).c_str(), L"Button") != 0)
                continue;
            // What a click makes the button tell its dialog; posted, so that a dialog which opens another
            // modal window in answer does not hold this program up.
            PostMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(control));
            return 0;
        }
    }
    return 4;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    const std::vector<std::wstring> args(argv, argv + argc);
    if (argc == 3 && args[1] == L"texts")
        return printTexts(args[2]);
    if (argc == 4 && args[1] == L"press") {
        wchar_t *end = nullptr;
        const long id = std::wcstol(args[3].c_str(), &end, 10);
        if (end && *end == L'\0' && !args[3].empty())
            return press(args[2], int(id));
    }
    std::fputs("usage: window_probe texts TITLE | window_probe press TITLE ID\n", stderr);
    return 2;
}
