// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/Provider.h"
#include "session/LinkChoice.h"

#include <gtest/gtest.h>

namespace {

// A port choice on a missing path installs a provider that lists nothing. Sim lists one entry, and
// a default choice still installs a provider. The provider is cleared at the end so later tests do
// not inherit it.
TEST(LinkChoiceTest, InstallsTheChosenProvider) {
    LinkChoice port;
    port.kind = LinkChoice::Kind::Port;
    port.port = "/nonexistent/port";
    LinkProvider* installed = InstallLinkChoice(port);
    EXPECT_EQ(installed, CurrentLinkProvider());
    EXPECT_TRUE(CurrentLinkProvider()->List().empty());

    LinkChoice sim;
    sim.kind = LinkChoice::Kind::Sim;
    InstallLinkChoice(sim);
    ASSERT_EQ(CurrentLinkProvider()->List().size(), 1u);

    InstallLinkChoice(LinkChoice{});
    EXPECT_NE(CurrentLinkProvider(), nullptr);
    SetLinkProvider(nullptr);
}

}  // namespace
