// SPDX-License-Identifier: GPL-2.0-or-later
// A test helper run under the same Wine as the window: it finds a top-level
// window by its exact caption and prints what the scripted tests need to
// see and click, one line per window, in UTF-8:
//
//   window <caption> <left> <top> <width> <height>
//   control <id> <class> <left> <top> <width> <height> <checked> <text>
//
// with screen coordinates of the outer rectangle (the window) and of each
// child control (in the controls' z-order, which is their tab order), and
// `checked` 1 for a ticked check box, else 0. Line ends inside a text are
// written as "\n". It waits up to the given seconds for the window to exist;
// its exit status is 0 when found, 1 when not, 2 for a usage error.
//
// usage: probe CAPTION [SECONDS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring TextOf(HWND window) {
    // WM_GETTEXT reaches into another process's standard controls; the
    // length first, so a long display comes whole.
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT got = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(got));
    return text;
}

std::string OneLine(const std::wstring& text) {
    std::string out;
    for (char c : Utf8(text)) {
        if (c == '\r') continue;
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

BOOL CALLBACK PrintControl(HWND control, LPARAM) {
    wchar_t className[64] = {};
    GetClassNameW(control, className, 64);
    RECT r{};
    GetWindowRect(control, &r);
    const bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED && wcscmp(className, L"Button") == 0;
    std::printf("control %d %s %ld %ld %ld %ld %d %s\n", GetDlgCtrlID(control), Utf8(className).c_str(), r.left, r.top,
                r.right - r.left, r.bottom - r.top, checked ? 1 : 0, OneLine(TextOf(control)).c_str());
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: probe CAPTION [SECONDS]\n");
        return 2;
    }
    const double seconds = argc == 3 ? std::wcstod(argv[2], nullptr) : 0;
    const DWORD start = GetTickCount();
    HWND window = nullptr;
    for (;;) {
        window = FindWindowW(nullptr, argv[1]);
        if (window || GetTickCount() - start >= seconds * 1000) break;
        Sleep(100);
    }
    if (!window) {
        std::fprintf(stderr, "probe: no window \"%s\"\n", Utf8(argv[1]).c_str());
        return 1;
    }
    RECT r{};
    GetWindowRect(window, &r);
    std::printf("window %s %ld %ld %ld %ld\n", OneLine(TextOf(window)).c_str(), r.left, r.top, r.right - r.left,
                r.bottom - r.top);
    EnumChildWindows(window, PrintControl, 0);
    return 0;
}
