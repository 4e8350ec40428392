// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/ImageFileChoice.h"

const char* const kImageFileDialogTitle =
    "Choose the file to write \xE2\x80\x94 the flash has been erased, Cancel leaves it blank";

const std::vector<ImageFileFilter>& ImageFileFilters() {
    // A function-local static, built on the first call and returned by reference, so every caller
    // shares one list in one order.
    static const std::vector<ImageFileFilter> filters = {
        {"MOTファイル(*.MOT,*.S)", {"*.MOT*", "*.S"}},
        {"HEX files (*.hex *.ihx)", {"*.hex", "*.ihx"}},
        {"ELF files (*.elf *.abs)", {"*.elf", "*.abs"}},
        {"All files (*)", {"*"}},
    };
    return filters;
}
