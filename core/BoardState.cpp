// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/BoardState.h"

#include <cstdio>

// The switch settles each result whose state does not depend on the stage reached. Only
// TargetFailed and Interrupted fall through to the stage rules below, which compare WriteStage by
// its numeric order, so that order of the enum is relied on.
BoardState BoardStateAfter(const WriteOutcome& outcome) {
    switch (outcome.result) {
    case WriteResult::Done:
    case WriteResult::VerifyFailed:
        // Without its restart the board is not known to run anything.
        if (outcome.linkLost) return BoardState::Unknown;
        // With the final restart made, Done gives RunningNewProgram and VerifyFailed gives
        // RestartedVerifyFailed; both restarted into the written image.
        return outcome.result == WriteResult::Done ? BoardState::RunningNewProgram : BoardState::RestartedVerifyFailed;
    case WriteResult::FileRefused:
    case WriteResult::LinkFailed:
    case WriteResult::Busy: return BoardState::Untouched;
    // A cancelled file choice is taken as ending in the restart with the flash erased, or left in
    // boot mode when that restart found the link lost.
    case WriteResult::Cancelled: return outcome.linkLost ? BoardState::BootModeErased : BoardState::RestartedErased;
    case WriteResult::Crashed:
    case WriteResult::TimedOut: return BoardState::Unknown;
    case WriteResult::TargetFailed:
    case WriteResult::Interrupted: break;
    }
    const bool stopped = outcome.result == WriteResult::Interrupted;
    // programmedTo is 0 until a block is acknowledged. It is consulted only once the erase is
    // known to have happened, so 0 there means erased rather than untouched.
    const bool nothingProgrammed = outcome.programmedTo == 0;
    // An attempt that failed before its erase leaves the flash as an
    // earlier attempt of the command left it: the board was restarted
    // after that attempt's transfer, and into boot mode again since.
    if (outcome.erasedEarlier && outcome.stage < WriteStage::Erase) {
        // An interruption before this attempt reached any stage counts as leaving the earlier
        // attempt's restart in place. For example, erasedEarlier, programmedTo 0x2000, stage None
        // and Interrupted give RestartedPartial.
        if (stopped && outcome.stage == WriteStage::None)
            return nothingProgrammed ? BoardState::RestartedErased : BoardState::RestartedPartial;
        return nothingProgrammed ? BoardState::BootModeErased : BoardState::BootModePartial;
    }
    // Programming was finished when the verify began.
    if (stopped && outcome.stage == WriteStage::Verify) return BoardState::BootModeProgrammed;
    // A stop before any stage, with no earlier erase, means nothing was sent.
    if (stopped && outcome.stage == WriteStage::None) return BoardState::Untouched;
    // A failure before the erase, such as DeviceInquiry (3), leaves the old program in place in
    // boot mode.
    if (outcome.stage < WriteStage::Erase) return BoardState::BootModeKept;
    if (outcome.stage == WriteStage::Erase) return BoardState::BootModeErasing;
    if (outcome.stage == WriteStage::UserMatSelect) return BoardState::BootModeErased;
    // A failed transfer is followed by the restart, unless the link was lost.
    if (stopped || outcome.linkLost)
        return nothingProgrammed ? BoardState::BootModeErased : BoardState::BootModePartial;
    // A failed transfer with the link kept: TargetFailed at Programming with programmedTo 0x1000
    // gives RestartedPartial, and with programmedTo 0 it gives RestartedErased.
    return nothingProgrammed ? BoardState::RestartedErased : BoardState::RestartedPartial;
}

// These names are the machine-readable form. Unknown breaks out to the shared return, so any value
// not listed also yields "unknown".
const char* BoardStateName(BoardState state) {
    switch (state) {
    case BoardState::Untouched: return "untouched";
    case BoardState::BootModeKept: return "boot-mode-kept";
    case BoardState::BootModeErasing: return "boot-mode-erasing";
    case BoardState::BootModeErased: return "boot-mode-erased";
    case BoardState::BootModePartial: return "boot-mode-partial";
    case BoardState::RestartedPartial: return "restarted-partial";
    case BoardState::RestartedErased: return "restarted-erased";
    case BoardState::RunningNewProgram: return "running-new-program";
    case BoardState::BootModeProgrammed: return "boot-mode-programmed";
    case BoardState::RestartedVerifyFailed: return "restarted-verify-failed";
    case BoardState::Unknown: break;
    }
    return "unknown";
}

// The address text appears only in the two partial states. For example, programmedTo 0x1A00 gives
// " up to address 0x00001A00", padded to eight hex digits.
std::string DescribeBoard(BoardState state, std::optional<uint32_t> programmedTo) {
    std::string upTo;
    if (programmedTo) {
        char buf[32];
        std::snprintf(buf, sizeof buf, " up to address 0x%08X", *programmedTo);
        upTo = buf;
    }
    // This suffix is appended to the boot-mode states whose flash may already be erased, where a
    // reset alone would not bring back a program.
    const std::string recover = "; the next write recovers it ('h8sxwriter reset' only leaves boot mode)";
    switch (state) {
    case BoardState::Untouched: return "untouched";
    case BoardState::BootModeKept:
        return "in boot mode, its flash not erased; the next write or 'h8sxwriter reset' recovers it";
    case BoardState::BootModeErasing: return "in boot mode, its flash possibly partly erased" + recover;
    case BoardState::BootModeErased: return "in boot mode, its flash erased" + recover;
    case BoardState::BootModePartial: return "in boot mode, holding a partial image" + upTo + recover;
    case BoardState::RestartedPartial: return "restarted into a partial image" + upTo + "; the next write recovers it";
    case BoardState::RestartedErased: return "restarted with its flash erased; the next write recovers it";
    case BoardState::RunningNewProgram: return "running the new program";
    case BoardState::BootModeProgrammed:
        return "in boot mode, holding the whole image, its verify not finished; the next write recovers it "
               "('h8sxwriter reset' starts the image unverified)";
    case BoardState::RestartedVerifyFailed:
        return "restarted into the image just written, which failed its verify; the next write recovers it";
    case BoardState::Unknown: break;
    }
    return "in an unknown state; the next write recovers it";
}
