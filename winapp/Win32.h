// SPDX-License-Identifier: GPL-2.0-or-later
// <windows.h> for the windows' files. The driver layer's header comes first:
// <windows.h> defines macros named like some of the driver's constants
// (PARITY_NONE), which would break its declarations if it came later.
#pragma once

#include "link/Driver.h"

#include <windows.h>
