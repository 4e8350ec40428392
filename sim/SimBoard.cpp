// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/SimBoard.h"

namespace {

// What can happen next on the board. On a tie they run in this order: what
// reaches the converter first (a restart must not swallow a byte already
// delivered), the converter passing bytes on to the host, then the chip's
// timer, then what reaches the chip.
enum class SimEvent { ToConverter, ConverterFlush, ChipTimer, ToChip };

}  // namespace

// Members are built in declaration order (opt_, now_, log_, wire_, flash_, chip_), so wire_ and
// flash_ read the board's own copy opt_, and chip_ gets references to parts that are already
// built.
SimBoard::SimBoard(const SimOptions& options)
    : opt_(options),
      wire_(opt_.latencyMicros, opt_.maxRate),
      flash_(opt_.flashPath, opt_.flashSize),
      chip_(opt_, wire_, flash_, log_) {
    wire_.SetUnplugAfter(opt_.unplugAfter);
}

int64_t SimBoard::NextDue() const { return NextEvent(false); }
int64_t SimBoard::NextWake() const { return NextEvent(true); }

// Each source gives -1 when nothing is pending; starting from the chip's timer, the smallest
// non-negative time wins, and frameEnd swaps the next byte to the chip for the last one.
int64_t SimBoard::NextEvent(bool frameEnd) const {
    int64_t due = chip_.TimerAt();
    auto take = [&](int64_t t) {
        if (t >= 0 && (due < 0 || t < due)) due = t;
    };
    take(wire_.NextToHost());
    take(wire_.NextFlush());
    take(frameEnd ? wire_.LastToChip() : wire_.NextToChip());
    return due;
}

void SimBoard::Advance(int64_t t) {
    // The sources are read again on every pass, because handling one event can schedule others at
    // or before t (a reply the chip emits, a timer it arms).
    for (;;) {
        // The earliest event at or before t.
        bool found = false;
        SimEvent next = SimEvent::ToConverter;
        int64_t due = 0;
        // The strict < keeps the earlier-considered kind on a tie, so the order of the consider
        // calls below is the tie order that SimEvent describes.
        auto consider = [&](SimEvent kind, int64_t at) {
            if (at >= 0 && at <= t && (!found || at < due)) {
                found = true;
                next = kind;
                due = at;
            }
        };
        consider(SimEvent::ToConverter, wire_.NextToHost());
        consider(SimEvent::ConverterFlush, wire_.NextFlush());
        consider(SimEvent::ChipTimer, chip_.TimerAt());
        consider(SimEvent::ToChip, wire_.NextToChip());
        if (!found) break;
        // now_ never goes back: an event that fell due before now_ runs at now_.
        if (due > now_) now_ = due;
        switch (next) {
        case SimEvent::ToConverter: wire_.DeliverToConverter(now_); break;
        case SimEvent::ConverterFlush: wire_.Flush(); break;
        case SimEvent::ChipTimer: chip_.TimerDue(now_); break;
        case SimEvent::ToChip: chip_.Arrive(now_, wire_.TakeAtChip(chip_.LineRate())); break;
        }
    }
    // Time reaches t even when nothing was due, so a later HostWrite is stamped at t.
    if (t > now_) now_ = t;
}

void SimBoard::SetDtr(bool level) {
    // A restart happens only when SetDtr reports true and DTR is the restart line; with
    // resetOnRts, DTR only serves as the mode line that RestartFromLines reads.
    if (wire_.SetDtr(level) && !opt_.resetOnRts) RestartFromLines();
}

void SimBoard::SetRts(bool level) {
    if (wire_.SetRts(level) && opt_.resetOnRts) RestartFromLines();
}

void SimBoard::RestartFromLines() {
    if (opt_.noModemLines) return;
    // The mode line is the one that does not restart the chip, and modeInverted flips how it
    // reads. For example, with reset on DTR, RTS set and no inversion, modeSet is true and the
    // chip restarts into the user program.
    const bool modeSet = opt_.resetOnRts ? wire_.Dtr() : wire_.Rts();
    chip_.Restart(now_, modeSet != opt_.modeInverted);
}

void SimBoard::LoadFlash(const std::vector<uint8_t>& bytes) {
    flash_.Load(bytes);
    // The chip may need to switch between its blank and programmed user states after the store
    // changes.
    chip_.FlashReplaced();
}

SimInspection SimBoard::Inspect() const {
    return SimInspection{chip_.State(),
                         wire_.HostRate(),
                         wire_.HostLineRate(),
                         chip_.Rate(),
                         chip_.LineRate(),
                         wire_.Dtr(),
                         wire_.Rts(),
                         chip_.DeviceSelected(),
                         chip_.ClockModeSelected(),
                         wire_.Unplugged(),
                         wire_.DriverCalls(),
                         flash_.Bytes(),
                         flash_.FileError(),
                         log_};
}
