// SPDX-License-Identifier: GPL-2.0-or-later
// Folders for the files of the production database and its journal.
#pragma once

#include <string>

// Makes the folders on the way to `path`'s folder; false with *error.
bool MakeParentFolders(const std::string& path, std::string* error);
