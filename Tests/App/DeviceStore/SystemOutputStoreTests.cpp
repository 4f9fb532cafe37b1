// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/DeviceStore/SystemOutputStore.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw {
namespace {

// Runs a SystemOutputStore against simulated hardware that starts with a microphone and two
// outputs, "spk" being the default. A change made on the hardware reaches the store through a
// notification, so the tests call VirtualTime::runPending() before they look at the result. A
// change made through the store shows in it at once, and the notification that follows must not be
// told a second time. Told counts the signals, which is how the tests separate a changed list from
// a changed default.
class SystemOutputStoreTest : public test::SimulatedHardwareTest {
protected:
    SystemOutputStoreTest() {
        addDevice(inputDevice("mic"));
        addDevice(outputDevice("spk"));
        addDevice(outputDevice("phones"));
        hardware.setDefaultOutputDevice("spk");
    }

    static std::vector<std::string> uids(const SystemOutputStore& store) {
        std::vector<std::string> out;
        for (const AudioDevice& d : store.outputs()) out.push_back(d.uid);
        return out;
    }

    /// Counts the store's two signals and keeps the default uids it told.
    struct Told {
        // The callbacks write through `this`, so a Told has to stay where it was made. The
        // subscriptions are declared last: they begin once the counters exist and end before these
        // are destroyed.
        explicit Told(SystemOutputStore& store)
            : outputs(store.outputsChanged.connect([this] { ++lists; })),
              defaults(store.defaultUIDChanged.connect(
                  [this](const std::optional<std::string>& uid) { defaultUIDs.push_back(uid); })) {}
        int lists = 0;
        std::vector<std::optional<std::string>> defaultUIDs;
        Subscription outputs, defaults;
    };
};

TEST_F(SystemOutputStoreTest, FollowsTheHardwareLayersChangesWithoutBeingAsked) {
    SystemOutputStore store;
    EXPECT_EQ(uids(store), (std::vector<std::string>{"spk", "phones"})) << "outputs only, in the hardware's order";
    EXPECT_EQ(store.defaultUID(), "spk");
    Told told(store);

    addDevice(outputDevice("usb"));
    VirtualTime::runPending();
    EXPECT_EQ(uids(store), (std::vector<std::string>{"spk", "phones", "usb"}));
    EXPECT_EQ(told.lists, 1);
    EXPECT_TRUE(told.defaultUIDs.empty());

    hardware.setDefaultOutputDevice("usb");  // changed elsewhere, by another program
    VirtualTime::runPending();
    EXPECT_EQ(told.lists, 1) << "the list is the same";
    EXPECT_EQ(told.defaultUIDs, (std::vector<std::optional<std::string>>{"usb"}));

    // Removing the default device changes both things at once: one more list signal (1 to 2) and
    // one more default signal (1 to 2). The new default is compared with what the lister reports,
    // not with a fixed uid.
    hardware.removeDevice("usb");
    VirtualTime::runPending();
    EXPECT_EQ(uids(store), (std::vector<std::string>{"spk", "phones"}));
    EXPECT_EQ(told.lists, 2);
    EXPECT_EQ(told.defaultUIDs.size(), 2u) << "the default went with its device";
    EXPECT_EQ(store.defaultUID(), AudioDeviceLister::defaultOutputUID());

    addDevice(inputDevice("mic2"));
    VirtualTime::runPending();
    EXPECT_EQ(told.lists, 2) << "an input is none of its business";
}

TEST_F(SystemOutputStoreTest, ItsOperationsReachTheHardwareAndAreToldOnce) {
    SystemOutputStore store;
    Told told(store);

    EXPECT_TRUE(store.setDefaultOutput("phones"));
    EXPECT_EQ(store.defaultUID(), "phones") << "at once";
    VirtualTime::runPending();
    EXPECT_EQ(AudioDeviceLister::defaultOutputUID(), "phones");
    EXPECT_EQ(told.defaultUIDs, (std::vector<std::optional<std::string>>{"phones"})) << "the notification adds nothing";
    EXPECT_FALSE(store.setDefaultOutput("mic")) << "an input is no output";
    // A refused call leaves the default as it was, here "phones" from the call before.
    EXPECT_EQ(store.defaultUID(), "phones");

    const auto group = store.createGroup("Beide", {"spk", "phones"});
    ASSERT_TRUE(group);
    EXPECT_EQ(uids(store).back(), *group) << "listed before the hardware's notification arrives";
    EXPECT_EQ(store.outputs().back().name, "Beide");
    VirtualTime::runPending();
    // Creating the group and the notification after it count as one change. The two refused calls
    // below add none, so destroying the group brings the count to exactly 2.
    EXPECT_EQ(told.lists, 1);

    EXPECT_FALSE(store.createGroup("Leer", {}));
    EXPECT_FALSE(store.destroyGroup("spk")) << "only the program's own groups";
    EXPECT_TRUE(store.destroyGroup(*group));
    EXPECT_EQ(uids(store), (std::vector<std::string>{"spk", "phones"}));
    VirtualTime::runPending();
    EXPECT_EQ(told.lists, 2);
}

}  // namespace
}  // namespace fw
