// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/GangWrite.h"

#include <gtest/gtest.h>

TEST(GangWrite, ChildGetsEveryWriteOptionButTheLinkAndTheOutputOnes) {
    LinkChoice port;
    port.kind = LinkChoice::Kind::Port;
    port.port = "/dev/ttyUSB1";
    LinkChoice sim;
    sim.kind = LinkChoice::Kind::Sim;
    sim.simOptions = "flash=/tmp/b.bin,silent";
    struct Case {
        std::vector<std::string> argv;
        LinkChoice board;
        std::vector<std::string> child;
    };
    // Each case pairs the writer's own arguments with one board's link and the child command line
    // built from them.
    const Case cases[] = {
        {{"write", "fw.mot", "--port", "/dev/ttyUSB0", "--port=/dev/ttyUSB1", "--verify=sum", "-v"},
         port,
         {"write", "fw.mot", "--verify=sum", "--port=/dev/ttyUSB1", "--json", "--progress-fd=3"}},
        {{"--sim", "write", "--all", "--json", "--rate", "fastest", "-q", "fw.mot", "--sim=flash=x"},
         sim,
         {"write", "--rate", "fastest", "fw.mot", "--sim=flash=/tmp/b.bin,silent", "--json", "--progress-fd=3"}},
        // After "--" everything is FILE and stays behind the added options.
        {{"write", "--port", "a", "--port", "b", "--", "--port"},
         port,
         {"write", "--port=/dev/ttyUSB1", "--json", "--progress-fd=3", "--", "--port"}},
    };
    // Tracing the first case: ChildArguments drops both --port forms, in their two-word and '='
    // spellings, and drops -v. It keeps "--verify=sum" and then appends the board's
    // "--port=/dev/ttyUSB1", "--json" and "--progress-fd=3". The 3 comes from the last argument.
    for (const Case& c : cases) EXPECT_EQ(ChildArguments(c.argv, c.board, 3), c.child);
}
