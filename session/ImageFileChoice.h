// SPDX-License-Identifier: GPL-2.0-or-later
// What the file dialog of a write offers, in every window (the Qt one and the
// Win32 one): its title and its filter entries.
//
// Contract
// - ImageFileFilters lists the entries in the dialog's order: a label (UTF-8)
//   and the name patterns it shows, which the windows match without regard
//   to letter case. "MOTファイル(*.MOT,*.S)" (*.MOT* and *.S) comes first and
//   is chosen when the dialog opens; then HEX, ELF and all files. An entry
//   only filters the listing: the chosen file is read by its content.
// - kImageFileDialogTitle says that the flash has just been erased and that
//   Cancel leaves it blank (the dialog opens only after the erase).
#pragma once

#include <vector>

struct ImageFileFilter {
    const char* label;
    std::vector<const char*> patterns;
};

const std::vector<ImageFileFilter>& ImageFileFilters();

extern const char* const kImageFileDialogTitle;
