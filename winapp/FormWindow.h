// SPDX-License-Identifier: GPL-2.0-or-later
// What the two windows share as Win32 windows of their own class.
//
// Contract
// - RegisterFormClass registers the window class `className` with
//   `procedure`, the arrow cursor, the application icon and the button face
//   as background; a second call for the same class does nothing.
// - FormWindowProc<Form> is the window procedure of a window created with a
//   Form* as its creation parameter (CreateWindowExW's last argument): it
//   keeps the pointer in the window's user data and hands every message
//   after that to Form::OnMessage, once the form has its Handle; messages
//   before that get the system's default handling.
#pragma once

#include "winapp/Win32.h"

void RegisterFormClass(const wchar_t* className, WNDPROC procedure);

template <class Form>
LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || !self->Handle) return DefWindowProcW(window, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}
