// The file dialog of a write (OpenDialog1) on Windows: the system's open
// dialog asking for the image file.
//
// Contract
// - Three filter entries: "MOTファイル(*.MOT,*.S)" showing *.MOT* and *.S
//   (the system matches without regard to letter case), then
//   "HEX files (*.hex *.ihx)" and "All files (*)". The entry only filters the
//   listing: the chosen file is read by its content. The title is the Qt
//   window's: the flash has just been erased and Cancel leaves it blank.
//   The read-only box starts ticked; only an existing file can be chosen;
//   the process's current directory is left as it was.
// - RunImageFileDialog runs it modally over `owner` (the owner's timer keeps
//   ticking inside it): true with the chosen path in UTF-8, false when the
//   user cancelled or the dialog could not open.
#pragma once

#include "winapp/Win32.h"

#include <string>

extern const wchar_t* const kImageDialogTitle;

bool RunImageFileDialog(HWND owner, std::string& path);
