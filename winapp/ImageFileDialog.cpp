// SPDX-License-Identifier: GPL-2.0-or-later
#include "winapp/ImageFileDialog.h"

#include "session/ImageFileChoice.h"
#include "winapp/Text.h"

#include <commdlg.h>

#include <vector>

namespace {

// Room for a long path; the dialog says when a name does not fit.
constexpr DWORD kPathRoom = 32768;

}  // namespace

// Each entry is a label and its patterns joined by ';', each ended by a zero; a label "A" with
// patterns "*.x" and "*.y" gives "A\0*.x;*.y\0".
std::wstring ImageFileFilterText() {
    std::wstring text;
    for (const ImageFileFilter& filter : ImageFileFilters()) {
        text += Widen(filter.label);
        text += L'\0';
        for (size_t i = 0; i < filter.patterns.size(); ++i) {
            if (i > 0) text += L';';
            text += Widen(filter.patterns[i]);
        }
        text += L'\0';
    }
    // This extra zero, followed by the string's own terminator, ends the list as the dialog
    // requires.
    text += L'\0';
    return text;
}

bool RunImageFileDialog(HWND owner, std::string& path) {
    const std::wstring filter = ImageFileFilterText();
    const std::wstring title = Widen(kImageFileDialogTitle);
    // The zero-filled buffer makes the dialog start with no file name.
    std::vector<wchar_t> file(kPathRoom, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = kPathRoom;
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_READONLY | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog)) return false;
    path = Narrow(file.data());
    // A conversion that yields an empty path counts as no choice.
    return !path.empty();
}
