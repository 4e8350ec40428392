// SPDX-License-Identifier: GPL-2.0-or-later
#include "image/TransferImage.h"

#include "core/FormCore.h"
#include "image/FlashImage.h"
#include "image/ImageReader.h"
#include "image/ProgramImage.h"

#include <memory>
#include <string>

namespace {

// Shared by both entry points so that they show the same texts in the same order; the bar goes
// back to 0 before any reading.
void BeginReading(FormCore& form) {
    form.SetProgressPosition(0);
    form.ShowStatus("file is transing,,");
}

// Reports the reading's result and programs an accepted image.
WriteOutcome ProgramRead(FormCore& form, const ReadResult& read, const FlashImage& image,
                         const ProgramOptions& options = ProgramOptions{}) {
    // A file that cannot be opened gives FileRefused with no message, no status text and no beep.
    if (read.outcome == ReadOutcome::CannotOpen) return WriteOutcome::Of(WriteResult::FileRefused);
    if (!read.Accepted()) {
        form.ShowStatus(read.message);
        form.SoundBeep();
        return WriteOutcome::Of(WriteResult::FileRefused, read.message);
    }
    // The format text the reader stored, such as "S1 file format", stays on the status line until
    // ProgramImage replaces it.
    form.ShowStatus(read.endText);
    return ProgramImage(form, image, options);
}

}  // namespace

WriteOutcome TransferImage(FormCore& form) {
    form.ShowStatus("select write file");
    std::string path;
    if (!form.ChooseImageFile(path)) return WriteOutcome::Of(WriteResult::Cancelled);
    BeginReading(form);

    // The whole file is read before anything is sent.
    auto image = std::make_unique<FlashImage>();
    uint32_t records = 0;
    ImageReadOptions options;  // the format is the file's content
    // The lambda is called once per record the reader reports; records 65536, 131072, ... each run
    // one pump pass.
    options.perRecord = [&] {
        if (++records % kRecordsPerPumpPass == 0) form.ProcessMessages();
    };
    const ReadResult read = ReadImageFile(path, *image, options);
    return ProgramRead(form, read, *image);
}

WriteOutcome TransferCheckedImage(FormCore& form, const FlashImage& image, const ReadResult& read,
                                  const ProgramOptions& options) {
    // The same prompt is shown although nothing is chosen here: the earlier read stands in for the
    // file choice.
    form.ShowStatus("select write file");
    BeginReading(form);
    return ProgramRead(form, read, image, options);
}
