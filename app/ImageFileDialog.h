// SPDX-License-Identifier: GPL-2.0-or-later
// The file dialog of a write (OpenDialog1): it asks for the image file.
//
// Contract
// - ConfigureImageFileDialog sets up a Qt (non-native) open dialog with the
//   title and the filter entries of session/ImageFileChoice.h, the first
//   chosen; each shows the files matching its patterns in any letter case.
//   The read-only box starts ticked; only an existing file can be chosen.
// - RunImageFileDialog runs it modally: true with the chosen path (in the
//   file system's encoding), false when the user cancelled.
#pragma once

#include <QString>
#include <string>

class QFileDialog;

void ConfigureImageFileDialog(QFileDialog& dialog);
bool RunImageFileDialog(QFileDialog& dialog, std::string& path);
