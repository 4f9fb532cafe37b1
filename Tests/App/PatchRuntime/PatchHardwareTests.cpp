// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "App/PatchRuntime/PatchHardware.hpp"

namespace fw {
namespace {

// Takes one PatchHardware through a chain of edits to its output and input controls. An edit runs
// its function on the controls of one id and returns whether that changed anything; an entry left
// with nothing set is dropped. The steps build on each other, since the pointer read for "spk" is
// held while the "tv" entry is added and removed.
TEST(PatchHardware, AnEntryLivesWhileSomethingIsKnownOfItAndReadsStayValid) {
    PatchHardware hardware;
    EXPECT_FALSE(hardware.editOutputControls("spk", [](OutputControls&) {})) << "nothing known, nothing kept";
    EXPECT_EQ(hardware.outputControls("spk"), nullptr);

    ASSERT_TRUE(hardware.editOutputControls("spk", [](OutputControls& c) { c.volume = 0.5f; }));
    const OutputControls* spk = hardware.outputControls("spk");
    ASSERT_NE(spk, nullptr);
    EXPECT_FALSE(hardware.editOutputControls("spk", [](OutputControls& c) { c.volume = 0.5f; })) << "same value";

    // Another entry coming and going leaves a read of this one standing.
    ASSERT_TRUE(hardware.editOutputControls("tv", [](OutputControls& c) { c.monitorUnreachable = true; }));
    ASSERT_TRUE(hardware.editOutputControls("tv", [](OutputControls& c) { c.monitorUnreachable = false; }));
    EXPECT_EQ(hardware.outputControls("tv"), nullptr);
    EXPECT_EQ(spk->volume, 0.5f);

    // Clearing the one value "spk" had removes its entry, so the pointer taken above is not read
    // after this.
    ASSERT_TRUE(hardware.editOutputControls("spk", [](OutputControls& c) { c.volume.reset(); }));
    EXPECT_TRUE(hardware.outputControls().empty());
    EXPECT_EQ(hardware.outputControlsOf("spk"), OutputControls{});

    ASSERT_TRUE(hardware.editInputControls("mic", [](InputControls& c) { c.muted = true; }));
    EXPECT_EQ(hardware.inputControlsOf("mic").muted, true);
    EXPECT_EQ(hardware.inputControlsOf("other"), InputControls{});
}

}  // namespace
}  // namespace fw
