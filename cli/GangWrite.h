// SPDX-License-Identifier: GPL-2.0-or-later
// A gang write: one FILE into several boards at once, each on its own
// converter (`write FILE --port A --port B ...`, `--all`, or `--sim`
// repeated for simulated boards).
//
// Contract
// - The link options and FILE are checked once, before any board is
//   touched; a usage or file error ends the command with 2 and starts no
//   child.
// - Each board is written by a child process of its own: this program with
//   the parent's arguments minus the options that the option table
//   (cli/CliOptions.h) does not pass on to a child (the link options, --all,
//   --json, --verbose, --quiet), plus the board's one link option, --json,
//   and the hidden --progress-fd=3 on which the child sends its events (one
//   JSON object a line, see cli/ConsoleForm.h). Every other write option
//   thus applies to every board unchanged. A child is in a process group of its own and gets
//   SIGTERM should the parent die.
// - The parent only starts, watches and reports. Standard output on a
//   terminal: one line per board, redrawn in place (board, last message,
//   percentage and rate while programming), then a result table. Otherwise
//   one line per board as it ends. With --json: only a JSON array of the
//   boards' summaries, in the order the boards were given. A final line says
//   how many boards were written and how long it took (not with --json).
// - Production (cli/ProductionCli.h): the parent opens the database and
//   reserves every board's value at once, before any child starts, so a
//   database or a list that cannot serve the whole gang touches no board.
//   Each child gets its value as --serial-patch and no production option;
//   the parent records each board's attempt as it ends, from its summary.
// - A child that ends without a summary is reported as "crashed" with what
//   it wrote on standard error, or the signal that ended it.
// - SIGINT, SIGTERM and SIGHUP are passed on to every child that still
//   runs; each stops as an interrupted single write does and reports its
//   board's state. The parent waits for them a few seconds (kStopGrace); a
//   second such signal does not wait at all.
// - No child is waited for without end: each board has a deadline from what
//   its write can take (GangDeadlineSeconds). A child past it, one that has
//   not ended kStopGrace after the signal was passed on, and every child at
//   a second signal gets SIGKILL and is reported as "timed-out", its board's
//   state unknown; the gang ends even when such a child cannot be reaped.
// - Exit status: 0 when every board is done; 128 + the signal after an
//   interrupt; otherwise 1.
#pragma once

#include "bootmode/BitRate.h"
#include "cli/CliArgs.h"

#include <chrono>
#include <cstdint>

#include <string>
#include <vector>

// True when the write names more than one board, or --all.
// How long a child waits for a stopped board before it is killed.
constexpr std::chrono::seconds kStopGrace{3};

// The longest a board's write of an image of `imageBytes` bytes can take, in
// seconds: for every rate tried (`plans`, none: the window's 38400 bit/s) the
// connection and the boot-mode sequence, the erase (up to 30 s), every block
// at that rate with the chip's programming and the host's turnaround, the
// verify when asked for, and a margin.
double GangDeadlineSeconds(uint32_t imageBytes, const std::vector<RatePlan>& plans, bool verify);

bool IsGangWrite(const CliArgs& args);

int RunGangWrite(const CliArgs& args);

// A child's arguments (without the program's name): `argv` less the options
// named above, then `board`'s link option, --json, --progress-fd=FD and
// `extra` (the board's --serial-patch), all placed before a "--" if there is
// one.
std::vector<std::string> ChildArguments(const std::vector<std::string>& argv, const LinkChoice& board, int progressFd,
                                        const std::vector<std::string>& extra = {});
