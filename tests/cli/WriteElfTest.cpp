// SPDX-License-Identifier: GPL-2.0-or-later
// An ELF executable written through the real executable: the sparse H8
// program as ELF leaves the simulated board's flash exactly as its S-records
// do.
#include "CliFiles.h"

#include <gtest/gtest.h>

TEST(CliWrite, AnElfFileWritesTheSameFlashAsItsSRecords) {
    TempDir dir;
    const std::string files = H8_TEST_FILES;
    std::string flash[2];
    const char* names[2] = {"sparse.elf", "sparse.mot"};
    for (int i = 0; i < 2; ++i) {
        const std::string path = dir.Sub(std::string(names[i]) + ".flash");
        // The program reaches past 64 KiB; a fast rate and skipped blank
        // blocks keep the write short.
        RunResult r = RunWriter({"write", files + "/" + names[i], "--rate", "fastest", "--skip-blank",
                                 "--sim=flash=" + path + ",flash-size=128K,erase-time=50ms"},
                                kLimit);
        ASSERT_FALSE(r.timedOut);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        flash[i] = ReadFile(path);
    }
    ASSERT_EQ(flash[0].size(), 128u * 1024);
    EXPECT_TRUE(flash[0] == flash[1]) << "the ELF file left another flash than its S-records";
    EXPECT_NE(flash[0].find_first_not_of('\xFF'), std::string::npos);
}
