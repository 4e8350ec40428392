// SPDX-License-Identifier: GPL-2.0-or-later
// The small options file beside the settings file, "h8sxwriter.options",
// which keeps a board's wiring for the window (and for every command that
// does not name one itself):
//
//   # comments and blank lines are skipped
//   lines=reset=rts,mode=dtr
//   reset-ms=300
//
// Contract
// - ReadWiringOptions reads `text` (a file's content) into *wiring: `lines=`
//   as ParseLineWiring reads it (core/LineWiring.h), `reset-ms=` a whole
//   number of milliseconds from 0 (the usual waits) to kMaxResetMs. Spaces
//   and tabs around a line and a CR before its end are ignored.
// - A line it cannot use (an unknown key, a bad value) is skipped, the rest
//   still read; its reason, "line N: ...", is added to *problems.
// - LoadWiringOptions reads the file at `path`; a missing file leaves
//   *wiring as it is and is no problem. Only a regular file is read, without
//   waiting on a FIFO; at most 64 KiB of it.
#pragma once

#include "core/LineWiring.h"

#include <string>
#include <vector>

constexpr const char* kOptionsFileName = "h8sxwriter.options";

// Reads "reset-ms" values: digits only, at most kMaxResetMs.
bool ParseResetMs(const std::string& text, uint32_t* ms);

void ReadWiringOptions(const std::string& text, LineWiring* wiring, std::vector<std::string>* problems);
void LoadWiringOptions(const std::string& path, LineWiring* wiring, std::vector<std::string>* problems);
