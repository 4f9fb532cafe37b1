// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "FerrowaveCore/Devices/DriverProbe.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw {
namespace {

// Checks how the program finds its audio driver, reads its version and exchanges a configuration
// with it. The configuration is a dictionary with a device list, and writing it makes the virtual
// devices appear in or vanish from the normal device listing. Tests install a simulated driver
// first; without one the reads give no value and writes are refused.
class DriverProbeTest : public test::SimulatedHardwareTest {
protected:
    static PlistDictionary configWith(std::vector<std::pair<std::string, std::string>> devices) {
        PlistArray entries;
        for (auto& [uid, name] : devices) entries.push_back(PlistDictionary{{"uid", uid}, {"name", name}});
        // An empty argument still gives a "devices" key with an empty array, which is also what a
        // freshly installed driver reports.
        return {{"devices", entries}};
    }
};

TEST_F(DriverProbeTest, WithoutADriverNothingIsFoundAndNothingIsWritten) {
    EXPECT_EQ(DriverProbe::plugInObjectID(), kAudioObjectUnknown);
    EXPECT_FALSE(DriverProbe::isDriverLoaded());
    EXPECT_EQ(DriverProbe::driverVersion(), std::nullopt);
    EXPECT_EQ(DriverProbe::config(), std::nullopt);
    EXPECT_FALSE(DriverProbe::setConfig(configWith({{"FW-A", "Podcast"}})));
    // setConfig gives up before it addresses a property, so nothing is sent to the unknown object.
    EXPECT_TRUE(hardware.writes().empty());
}

TEST_F(DriverProbeTest, ReadsVersionAndConfigurationAndAWriteMakesTheDevicesAppear) {
    hardware.installDriver("1.4.2");
    EXPECT_TRUE(DriverProbe::isDriverLoaded());
    EXPECT_EQ(DriverProbe::driverVersion(), "1.4.2");
    EXPECT_EQ(DriverProbe::config(), configWith({}));

    const auto config = configWith({{"FW-6F1C2A7E-0000-4000-8000-000000000001", "Podcast"}});
    ASSERT_TRUE(DriverProbe::setConfig(config));
    EXPECT_EQ(DriverProbe::config(), config);

    // The checks in the loop run only for a matching device. Without this flag a missing device
    // would pass unnoticed.
    bool found = false;
    for (const AudioDevice& d : AudioDeviceLister::allDevices())
        if (d.uid == "FW-6F1C2A7E-0000-4000-8000-000000000001") {
            found = true;
            EXPECT_EQ(d.name, "Podcast");
            EXPECT_TRUE(d.isVirtual());
            EXPECT_EQ(d.inputChannels, 16);
            EXPECT_EQ(d.outputChannels, 16);
        }
    EXPECT_TRUE(found);

    // An empty device list is a configuration like any other.
    EXPECT_TRUE(DriverProbe::setConfig(configWith({})));
    // The new list replaces the old one instead of being merged with it, so the device disappears.
    EXPECT_FALSE(hardware.deviceID("FW-6F1C2A7E-0000-4000-8000-000000000001"));
}

// Loading is judged by the plug-in object and not by its version, which may be missing.
TEST_F(DriverProbeTest, ADriverWithoutAVersionIsStillLoaded) {
    hardware.installDriver(std::nullopt);
    EXPECT_TRUE(DriverProbe::isDriverLoaded());
    EXPECT_EQ(DriverProbe::driverVersion(), std::nullopt);
}

TEST_F(DriverProbeTest, ARefusedWriteReportsFalse) {
    hardware.installDriver();
    // The fault needs the plug-in's object ID, so the driver has to be installed first. Only the
    // write status is set, so the driver itself can still be found.
    hardware.injectFault(DriverProbe::plugInObjectID(), {DriverProbe::configSelector},
                         {.writeStatus = HALStatus::unspecified});
    EXPECT_FALSE(DriverProbe::setConfig(configWith({{"FW-A", "A"}})));
}

}  // namespace
}  // namespace fw
