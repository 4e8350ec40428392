// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/WiringOptions.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A FIFO in the options file's place is refused without waiting for a writer.
TEST(WiringOptions, AFifoIsNotReadAndDoesNotHoldTheReader) {
    TempDir dir;
    LineWiring w;
    std::vector<std::string> problems;
    ASSERT_EQ(mkfifo(dir.Sub("fifo").c_str(), 0600), 0);
    LoadWiringOptions(dir.Sub("fifo"), &w, &problems);
    EXPECT_EQ(problems, std::vector<std::string>{"not a regular file"});
    EXPECT_EQ(w, LineWiring{});
}

}  // namespace
