// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/RatedWrite.h"

#include "core/FormCore.h"

#include <string>

WriteOutcome WriteAtRates(FormCore& form, const TransferStep& transfer, const std::vector<RatePlan>& rates,
                          const ClockSetup& clock, bool fallBack, uint32_t* attempts) {
    // With an empty rate list the result is TargetFailed and *attempts stays 0.
    WriteOutcome outcome = WriteOutcome::Of(WriteResult::TargetFailed);
    if (attempts) *attempts = 0;
    // What the attempts before the last one did to the board.
    uint32_t blocksBefore = 0;
    bool erasedBefore = false;
    uint32_t programmedBefore = 0;
    for (size_t i = 0; i < rates.size(); ++i) {
        BootRate rate;
        rate.rateUnits = rates[i].units;
        rate.clock = clock;
        rate.hostRate = rates[i].hostRate;
        rate.checkClock = true;

        if (attempts) ++*attempts;
        outcome = Button1Click(form, transfer, rate);
        outcome.bitRate = rates[i].told;
        // An attempt counts as having erased when it got past the Erase stage or completed.
        const bool erased = outcome.stage > WriteStage::Erase || outcome.Done();
        // blocksSent adds up all attempts; blocksBefore then takes the running total.
        outcome.blocksSent += blocksBefore;
        // An attempt that stopped before its own erase, after an earlier one erased, leaves the
        // board with that earlier erase and its programmedTo.
        if (!erased && erasedBefore) {
            outcome.erasedEarlier = true;
            outcome.programmedTo = programmedBefore;
        }
        blocksBefore = outcome.blocksSent;
        if (erased) {
            erasedBefore = true;
            programmedBefore = outcome.programmedTo;
        }
        // Any of these ends the loop. The status line and the next attempt come only while a
        // further rate exists.
        if (outcome.Done() || !fallBack || !outcome.rateSuspect || i + 1 == rates.size()) break;
        form.ShowStatus("bit rate " + std::to_string(rates[i].told) + " failed, again at " +
                        std::to_string(rates[i + 1].told));
    }
    return outcome;
}
