// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/LineWiring.h"

namespace {

// One "LINE" with its optional '!'.
bool ParseLine(const std::string& word, ModemLine* line, bool* inverted) {
    // A single leading '!' marks inversion and is stripped. The name must then be exactly
    // lowercase "dtr" or "rts", so "DTR" or "!!dtr" fail. Neither output is touched on failure.
    const bool bang = !word.empty() && word[0] == '!';
    const std::string name = bang ? word.substr(1) : word;
    if (name == "dtr")
        *line = ModemLine::Dtr;
    else if (name == "rts")
        *line = ModemLine::Rts;
    else
        return false;
    *inverted = bang;
    return true;
}

// With only two lines, the other one is the only line left.
ModemLine Other(ModemLine line) { return line == ModemLine::Dtr ? ModemLine::Rts : ModemLine::Dtr; }

std::string LineText(ModemLine line, bool inverted) {
    return std::string(inverted ? "!" : "") + (line == ModemLine::Dtr ? "dtr" : "rts");
}

}  // namespace

// Works on a copy, w, so *wiring changes only on success. The text is split at commas, and each
// item must be key=value. Empty text or a trailing comma gives an empty item, which is rejected.
bool ParseLineWiring(const std::string& text, LineWiring* wiring, std::string* error) {
    LineWiring w = *wiring;
    bool sawReset = false, sawMode = false;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const size_t eq = item.find('=');
        const std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
        // seen points at the flag of a known key; an unknown key or a missing '=' is refused.
        bool* seen = key == "reset" ? &sawReset : key == "mode" ? &sawMode : nullptr;
        if (!seen || eq == std::string::npos) {
            *error = "'" + item + "' is not reset=LINE or mode=LINE";
            return false;
        }
        if (*seen) {
            *error = key + " is given twice";
            return false;
        }
        *seen = true;
        const bool ok =
            key == "reset" ? ParseLine(value, &w.reset, &w.resetInverted) : ParseLine(value, &w.mode, &w.modeInverted);
        if (!ok) {
            *error = "'" + value + "' is not a line: dtr, rts, !dtr or !rts";
            return false;
        }
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    // The missing line takes the remaining one, not inverted; for example, "reset=rts" gives
    // mode=dtr. Both cannot be missing, since at least one item was accepted.
    if (!sawMode) {
        w.mode = Other(w.reset);
        w.modeInverted = false;
    } else if (!sawReset) {
        w.reset = Other(w.mode);
        w.resetInverted = false;
    }
    // Checked after the fill-in: "reset=dtr,mode=!dtr" is refused, because inversion does not make
    // a line distinct.
    if (w.reset == w.mode) {
        *error = "reset and mode cannot share one line";
        return false;
    }
    *wiring = w;
    return true;
}

std::string LineWiringText(const LineWiring& wiring) {
    return "reset=" + LineText(wiring.reset, wiring.resetInverted) +
           ",mode=" + LineText(wiring.mode, wiring.modeInverted);
}

// Rounds up to whole 100 ms ticks and adds one, because the first tick may come at once. For
// example, 250 ms gives 349/100 = 3, plus 1, so 4 ticks; 0 ms gives 1.
int32_t TicksForMs(uint32_t ms) { return static_cast<int32_t>((ms + 99) / 100 + 1); }
