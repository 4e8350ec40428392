#include "winapp/ImageFileDialog.h"

#include "winapp/Text.h"

#include <commdlg.h>

#include <vector>

const wchar_t* const kImageDialogTitle =
    L"Choose the file to write \u2014 the flash has been erased, Cancel leaves it blank";

namespace {

// Label and patterns, each ended by a zero, the list ended by another.
const wchar_t kFilter[] =
    L"MOTファイル(*.MOT,*.S)\0*.MOT*;*.S\0"
    L"HEX files (*.hex *.ihx)\0*.hex;*.ihx\0"
    L"All files (*)\0*.*\0";

// Room for a long path; the dialog says when a name does not fit.
constexpr DWORD kPathRoom = 32768;

}  // namespace

bool RunImageFileDialog(HWND owner, std::string& path) {
    std::vector<wchar_t> file(kPathRoom, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = kFilter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = kPathRoom;
    dialog.lpstrTitle = kImageDialogTitle;
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_READONLY | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog)) return false;
    path = Narrow(file.data());
    return !path.empty();
}
