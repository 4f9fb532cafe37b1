// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <memory>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "FerrowaveCore/Devices/HardwareWatchers.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks that the watchers turn hardware notifications into callbacks on the main queue, and that
// they stop once released. A change only queues work; the callback arrives when
// VirtualTime::runPending runs the queue, so tests make a change, run the queue and then look at
// the result.
class HardwareWatchersTest : public test::SimulatedHardwareTest {};

TEST_F(HardwareWatchersTest, DeviceListFlagIsTrueOnlyWhenADefaultOutputChanged) {
    addDevice(outputDevice("a"));
    addDevice(outputDevice("b"));
    std::vector<bool> flags;
    AudioDeviceListWatcher watcher([&](bool defaultOutputChanged) {
        EXPECT_TRUE(DispatchQueue::main().isCurrent());
        flags.push_back(defaultOutputChanged);
    });

    // The cases share one set of devices and build on each other. "a" must become the default
    // output before its removal can change the list and the default together.
    const struct {
        const char* what;
        std::function<void()> change;
        std::vector<bool> expected;
    } cases[] = {
        {"device list only", [&] { addDevice(outputDevice("c")); }, {false}},
        {"system output only", [&] { hardware.setDefaultSystemOutputDevice("b"); }, {true}},
        {"default output only", [&] { hardware.setDefaultOutputDevice("a"); }, {true}},
        {"list and default output at once", [&] { hardware.removeDevice("a"); }, {true}},
        {"unwatched property", [&] { hardware.setRunningElsewhere("b", true); }, {}},
    };
    for (const auto& c : cases) {
        flags.clear();
        c.change();
        VirtualTime::runPending();
        // Comparing the whole list also fixes the number of calls: removing "a" causes several
        // notifications but one callback, with true. The unwatched property causes none.
        EXPECT_EQ(flags, c.expected) << c.what;
    }
}

TEST_F(HardwareWatchersTest, NoCallbackReachesAReleasedWatcher) {
    int deviceCalls = 0, processCalls = 0;
    auto devices = std::make_unique<AudioDeviceListWatcher>([&](bool) { ++deviceCalls; });
    auto processes = std::make_unique<ProcessListWatcher>([&] { ++processCalls; });
    addDevice(outputDevice("late"));  // queued before the release
    // The notification is already waiting in the queue at this point. It must not reach the
    // callback when the queue runs, since the watcher behind it no longer exists.
    devices.reset();
    processes.reset();
    VirtualTime::runPending();
    addDevice(outputDevice("later"));
    VirtualTime::runPending();
    EXPECT_EQ(deviceCalls, 0);
    EXPECT_EQ(processCalls, 0);
}

TEST_F(HardwareWatchersTest, AFailedRegistrationIsLoggedAndTheOthersStillWork) {
    // Listeners are registered in the watcher's constructor, so the fault must be in place before
    // it. The warning below names the refused selector and the injected status as decimal numbers.
    hardware.injectFault(kAudioObjectSystemObject, {HALSelector::defaultOutputDevice},
                         {.listenerStatus = HALStatus::illegalOperation});
    int calls = 0;
    AudioDeviceListWatcher watcher([&](bool) { ++calls; });

    const auto warnings = FWLog::recent(1, "hw");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, "warn");
    EXPECT_EQ(warnings[0].message, "Geräte-Listener des Audiosystems konnte Selektor 1682929012 nicht registrieren (Status "
                                   "1852797029)");
    addDevice(outputDevice("x"));
    VirtualTime::runPending();
    // The device list listener was registered despite the earlier refusal and still delivers its
    // callback.
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace fw
