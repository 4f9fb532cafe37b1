// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FerrowaveCore/HardwareDSP/HardwareDSPModel.hpp"
#include "FerrowaveCore/HardwareDSP/ShureMV7Controller.hpp"
#include "FerrowaveCore/HardwareDSP/USBLocation.hpp"

namespace fw {
namespace {

// The key takes the first of serial, location and registry that is present. With none of them
// there is no key at all, rather than an empty one.
TEST(HardwareDSPModel, InstanceKeysPreferSerialThenLocationThenRegistry) {
    const auto identity = [](std::optional<std::string> serial, std::optional<std::uint64_t> location,
                             std::optional<std::uint64_t> registry) {
        return DSPDeviceIdentity::make(DSPTransportKind::hid, 0x14ED, 0x1012, std::move(serial), location, registry);
    };
    EXPECT_EQ(identity("ABC", 82432, 7).instanceKey(), "serial:ABC");
    EXPECT_EQ(identity("", 82432, 7).instanceKey(), "location:82432");  // an empty serial is none
    // The empty serial is dropped when the identity is made, so code reading serialNumber does not
    // need to test for "" as well.
    EXPECT_EQ(identity("", 82432, 7).serialNumber, std::nullopt);
    EXPECT_EQ(identity(std::nullopt, std::nullopt, 7).instanceKey(), "registry:7");
    EXPECT_EQ(identity(std::nullopt, std::nullopt, std::nullopt).instanceKey(), std::nullopt);
}

TEST(HardwareDSPModel, ValuesFailuresAndTransportKinds) {
    EXPECT_EQ(DSPValue(0.5), DSPValue(0.5));
    // A number and a text differ even when they print alike, because the kind of value takes part
    // in the comparison.
    EXPECT_NE(DSPValue(0.5), DSPValue(std::string("0.5")));
    EXPECT_EQ((DSPTransportFailure{"IOHIDDeviceSetReport", -536870212}.message()),
              "IOHIDDeviceSetReport fehlgeschlagen (IOReturn -536870212)");
    EXPECT_EQ(dspTransportKindFromRaw("midi"), DSPTransportKind::midi);
    // The raw names are case-sensitive, and an unknown one gives nullopt instead of a default
    // kind.
    EXPECT_EQ(dspTransportKindFromRaw("HID"), std::nullopt);
    // An ID is written to JSON as a bare string, not as an object with a field.
    EXPECT_EQ(Json(DSPParameterID{"standard.limiter"}).dump(), "\"standard.limiter\"");
    EXPECT_EQ(DSPLinkState::failed("weg").description(), "failed(reason: \"weg\")");
}

// The kernel names a USB device "<bus>-<port>.<port>…"; its interfaces and what hangs below them carry
// the same name, so an audio card and a HID node of one microphone give one location.
TEST(USBLocation, TheUSBDeviceInAKernelPathGivesItsPort) {
    // The location holds the bus in the top byte and one byte per port below it, so "3-16" gives
    // 0x03, 0x10 and then zeros. A path names the hubs on the way too: with both 1-3 and 1-3.2
    // present, the deepest one counts. Port 256 would not fit its byte and gives no location.
    const struct {
        const char* path;
        std::optional<std::uint64_t> location;
    } cases[] = {
        {"/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3.2/1-3.2:1.0/sound/card2", 0x0103020000000000},
        {"/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3.2/1-3.2:1.3/0003:14ED:1012.0005/hidraw/hidraw3",
         0x0103020000000000},
        {"/devices/pci0000:00/0000:00:14.0/usb3/3-16/3-16:1.0/sound/card1", 0x0310000000000000},
        {"2-1.4.4.1", 0x0201040401000000},
        {"/devices/pci0000:00/0000:00:1f.3/sound/card0", std::nullopt},    // no USB device
        {"/devices/platform/usb0/0-1/0-1:1.0", std::nullopt},               // bus 0 does not exist
        {"/devices/pci0000:00/usb1/1-256/1-256:1.0", std::nullopt},         // no such port
        {"/devices/usb1/1-1.1.1.1.1.1.1.1/x", std::nullopt},                // deeper than hubs go
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(USBLocation::locationID(c.path), c.location) << c.path;
}

// The order matters beyond this list, since the checks below pick rows by index.
TEST(ShureMV7Parameters, TenRowsInTheirOrder) {
    const auto& table = ShureMV7Controller::parameterDescriptors();
    std::vector<std::string> ids;
    for (const auto& row : table) ids.push_back(row.id.rawValue);
    EXPECT_THAT(ids, testing::ElementsAre("standard.inputGain", "standard.inputMute", "standard.monitorVolume",
                                          "standard.monitorMute", "standard.monitorMix", "standard.eqProfile",
                                          "standard.compressor", "standard.limiter", "standard.autoLevel",
                                          "standard.identify"));
    // The arguments are lowest value, highest value, step and unit. The mix in row 4 has no unit
    // because it is a share from 0 to 1.
    EXPECT_EQ(table[0].kind, DSPParameterKind::continuous(0, 36, 0.5, "dB"));
    EXPECT_EQ(table[2].kind, DSPParameterKind::continuous(-24, 0, 1, "dB"));
    EXPECT_EQ(table[4].kind, DSPParameterKind::continuous(0, 1, 0.01));
    EXPECT_EQ(table[6].kind, DSPParameterKind::choice({"off", "light", "medium", "heavy"}));
    EXPECT_EQ(table[9].kind, DSPParameterKind::action());
    EXPECT_EQ(table[0].name, "Verstärkung");
    EXPECT_EQ(table[9].group, "Gerät");
    EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](const auto& row) { return row.writable; }));
}

}  // namespace
}  // namespace fw
