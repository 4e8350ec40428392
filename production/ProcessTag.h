// SPDX-License-Identifier: GPL-2.0-or-later
// Which process holds a reservation, told apart from a later process that
// happens to get the same number: the process id and the time the system
// started it, "4711:123456" (the start in clock ticks since boot).
//
// Contract
// - ProcessTagOf(pid) is "" when the process does not exist.
// - ProcessTagAlive(tag) is true while that very process runs: a process id
//   reused by another program, or a restart of the machine, makes it false.
//   A tag that does not parse is taken as alive, so nothing is taken back
//   on a misreading.
#pragma once

#include <sys/types.h>
#include <string>

std::string ProcessTagOf(pid_t pid);
std::string OwnProcessTag();
bool ProcessTagAlive(const std::string& tag);
