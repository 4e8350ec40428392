// SPDX-License-Identifier: GPL-2.0-or-later
// The file dialog of a write (OpenDialog1) on Windows: the system's open
// dialog asking for the image file.
//
// Contract
// - Its title and filter entries are those of session/ImageFileChoice.h, the
//   first chosen; the system matches the patterns without regard to letter
//   case. The read-only box starts ticked; only an existing file can be
//   chosen; the process's current directory is left as it was.
// - ImageFileFilterText is the entries as the dialog takes them: label and
//   patterns (joined by ';'), each ended by a zero, the list by another.
// - RunImageFileDialog runs it modally over `owner` (the owner's timer keeps
//   ticking inside it): true with the chosen path in UTF-8, false when the
//   user cancelled or the dialog could not open.
#pragma once

#include "winapp/Win32.h"

#include <string>

std::wstring ImageFileFilterText();
bool RunImageFileDialog(HWND owner, std::string& path);
