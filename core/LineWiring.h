// SPDX-License-Identifier: GPL-2.0-or-later
// How a board's restart and mode inputs hang on the converter's modem lines,
// and how long its restart takes: the wiring the restart sequences
// (bootmode/ResetLines.h) drive.
//
// Contract
// - A default LineWiring is the usual board: DTR restarts the chip, RTS
//   chooses the mode, neither inverted, and the restart waits are the usual
//   tick waits (resetMs 0).
// - "Setting" a line of the wiring sets the converter's line, or clears it
//   when the line is inverted (`!` in the text), for converters whose
//   outputs are inverted or boards that read them the other way round.
// - The text form is "reset=LINE,mode=LINE" with LINE one of dtr, rts, !dtr,
//   !rts, in either order; a text that names only one of them gives the
//   other the remaining line, not inverted. Both may not use one line.
// - resetMs > 0 holds the restart pulse, and after a restart into boot mode
//   the quiet time before the chip is spoken to, for at least that many
//   milliseconds (whole 100 ms ticks of the pump, one more than the
//   milliseconds fill, since the first tick may come at once).
#pragma once

#include <cstdint>
#include <string>

enum class ModemLine : uint8_t { Dtr, Rts };

struct LineWiring {
    ModemLine reset = ModemLine::Dtr;
    bool resetInverted = false;
    ModemLine mode = ModemLine::Rts;
    bool modeInverted = false;
    uint32_t resetMs = 0;  // 0: the usual waits

    bool operator==(const LineWiring& o) const {
        return reset == o.reset && resetInverted == o.resetInverted && mode == o.mode &&
               modeInverted == o.modeInverted && resetMs == o.resetMs;
    }
    bool operator!=(const LineWiring& o) const { return !(*this == o); }
};

// The longest restart wait --reset-ms accepts: ten seconds.
constexpr uint32_t kMaxResetMs = 10000;

// Reads "reset=dtr,mode=rts" and the like into the lines of *wiring (resetMs
// is left as it is). False with a one-line reason in *error otherwise;
// *wiring is then unchanged.
bool ParseLineWiring(const std::string& text, LineWiring* wiring, std::string* error);

// The lines as ParseLineWiring reads them back: "reset=dtr,mode=rts".
std::string LineWiringText(const LineWiring& wiring);

// The ticks a wait of at least `ms` milliseconds takes.
int32_t TicksForMs(uint32_t ms);
