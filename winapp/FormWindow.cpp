// SPDX-License-Identifier: GPL-2.0-or-later
#include "winapp/FormWindow.h"

void RegisterFormClass(const wchar_t* className, WNDPROC procedure) {
    // A class registered before stays: the system refuses the second
    // registration (ERROR_CLASS_ALREADY_EXISTS), which changes nothing.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = className;
    RegisterClassExW(&wc);
}
