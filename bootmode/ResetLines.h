// SPDX-License-Identifier: GPL-2.0-or-later
// The target's restart through the converter's modem-control lines, wired as
// form.Wiring says (core/LineWiring.h). On the usual board DTR is the restart
// line and RTS chooses, at the restart, between the chip's boot mode
// (cleared) and the user program in flash (set).
//
// Contract
// - Both operations issue a fixed sequence of line operations on DeviceHandle
//   around their waits, and return only after them. Line statuses are neither
//   tested nor stored in LastStatus; nothing is shown and nothing beeps.
// - In the sequences below, "reset" and "mode" stand for the wiring's lines:
//   on the usual board SetReset is SetDtr, ClearMode is ClearRts; on an
//   inverted line Set and Clear trade places.
// - EnterBootMode: ClearReset, ClearMode, wait 1 tick, SetReset, ClearMode.
//   Leaves the reset line set, the mode line cleared and LinkBusy untouched.
// - ResetTarget: SetMode, SetReset, wait 2 ticks, ClearReset, then clears
//   LinkBusy, whoever called it. Leaves the reset line cleared and the mode
//   line set. It returns false when the link was lost: a line operation
//   failed and a GetStatus after them failed too (a pseudo-terminal refuses
//   the lines but still answers GetStatus: true). The target was then not
//   restarted.
// - With Wiring.resetMs set, each of those waits lasts TicksForMs(resetMs)
//   ticks instead, and EnterBootMode waits that long once more at its end,
//   so that a slow board has settled before it is spoken to.
// - ResetTarget counts as a target operation (core/FormCore.h) while it is
//   inside its wait, where LinkBusy may be clear although the lines are in use
//   (CPU_RESET).
#pragma once

class FormCore;

void EnterBootMode(FormCore& form);
bool ResetTarget(FormCore& form);
