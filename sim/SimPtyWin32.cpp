// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/SimPty.h"

#include <cstdio>

// Only prints where the board can run instead and returns 2; both arguments are ignored.
int RunSimPty(const std::string&, const SimOptions&) {
    std::fprintf(stderr,
                 "h8sxwriter: sim --pty needs a pseudo-terminal, which Windows does not have; use --sim with the "
                 "other commands (the simulated board then runs inside the program)\n");
    return 2;
}
