// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "App/HardwareControl/DDCNative.hpp"
#include "App/Support/DisplayFixture.hpp"

namespace fw::test {
namespace {

using testing::ElementsAre;
using Bytes = std::vector<std::uint8_t>;

// Checks how external displays are talked to and found: the bytes of DDC/CI requests and replies,
// the identity read from a display's EDID, and the list of usable monitors. The first two tests
// work on plain byte vectors, damaging a good message or EDID one byte at a time to see what is
// rejected. The last sets up simulated connectors and buses, where a display is listed only if it
// is connected, external, named and has a bus that opens.
TEST(DDCNative, RequestsAndRepliesByteForByte) {
    // The last byte is a checksum: the XOR of the bytes before it, started from 0x6E ^ 0x51 =
    // 0x3F. Here 0x3F ^ 0x82 ^ 0x01 ^ 0x62 = 0xDE.
    EXPECT_EQ(DDCNative::getVCPRequest(0x62), (Bytes{0x82, 0x01, 0x62, 0xDE}));
    EXPECT_EQ(DDCNative::setVCPRequest(0x62, 50), (Bytes{0x84, 0x03, 0x62, 0x00, 0x32, 0xE8}));
    // Values are clamped to 16 bits, not wrapped: 70000 is sent as 0xFFFF, and −5 as 0.
    EXPECT_EQ(DDCNative::setVCPRequest(0x62, 70000), (Bytes{0x84, 0x03, 0x62, 0xFF, 0xFF, 0xDA}));
    EXPECT_EQ(DDCNative::setVCPRequest(0x62, -5), DDCNative::setVCPRequest(0x62, 0));

    // Both values are sent high byte first, the maximum before the current one: 0x0064 is 100 and
    // 0x0032 is 50, while the reading names the current value first.
    const Bytes reply = {0x6E, 0x88, 0x02, 0x00, 0x62, 0x00, 0x00, 0x64, 0x00, 0x32, 0x00, 0x00};
    EXPECT_EQ(DDCNative::parseVCPReply(reply, 0x62), (DDCNative::VCPReading{50, 100}));
    // Each entry spoils one byte of the good reply. The last turns the maximum into 0, which is
    // refused although the message is otherwise well formed.
    const struct {
        std::size_t byte;
        std::uint8_t value;
    } spoiled[] = {{0, 0x6F}, {2, 0x04}, {3, 0x01}, {4, 0x10}, {7, 0x00}};
    for (const auto& s : spoiled) {
        Bytes bad = reply;
        bad[s.byte] = s.value;
        EXPECT_EQ(DDCNative::parseVCPReply(bad, 0x62), std::nullopt) << "byte " << s.byte;
    }
    Bytes other = reply;
    other[1] = 0x00;   // the length byte is not examined
    other[5] = 0x01;   // nor the type
    other[10] = 0x77;  // nor the checksum
    EXPECT_TRUE(DDCNative::parseVCPReply(other, 0x62));
}

TEST(DDCNative, EDIDNamesTheProductAndItsSerial) {
    const auto identity = DDCNative::edidIdentity(edid("DELL U2720Q", 12345));
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->productName, "DELL U2720Q");
    EXPECT_EQ(identity->serialNumber, 12345u);
    EXPECT_EQ(DDCNative::edidIdentity(edid("LG ULTRAFINE13"))->productName, "LG ULTRAFINE1");  // 13 at most

    auto noName = edid("X");
    // The second 18-byte descriptor starts at 54 + 18 = 72, and its type tag is at offset 3.
    noName[72 + 3] = 0xFF;  // a serial-text descriptor instead of the name
    EXPECT_EQ(DDCNative::edidIdentity(noName), std::nullopt);
    auto noHeader = edid("X");
    noHeader[0] = 0x01;
    EXPECT_EQ(DDCNative::edidIdentity(noHeader), std::nullopt);
    // These bytes are too few for a 128-byte EDID block and also lack its header.
    EXPECT_EQ(DDCNative::edidIdentity(Bytes(64, 0)), std::nullopt);
}

class DDCDisplays : public ::testing::Test {
protected:
    DisplayFixture displays;
};

// Connected HDMI and DisplayPort displays, in connector order, each on its own display-cable bus;
// internal panels, unplugged connectors and displays without a name are left out.
TEST_F(DDCDisplays, ListsTheConnectedExternalDisplaysInConnectorOrder) {
    // Connected out of order on purpose: DP-2 must come before DP-10, which a plain text sort
    // would reverse, and HDMI comes last although it was connected first.
    displays.connect("card0-HDMI-A-1", edid("Studio", 12345), "i2c-5");
    displays.connect("card0-DP-2", edid("Wide", 0), "i2c-8", /*viaLink=*/false);
    displays.connect("card0-DP-10", edid("Far", 7), "i2c-9");
    displays.connect("card0-eDP-1", edid("Panel", 1), "i2c-1");
    displays.connect("card0-DP-3", edid("Off", 1), "i2c-3", true, "disconnected");
    auto nameless = edid("X");
    nameless[72 + 3] = 0x10;
    displays.connect("card1-HDMI-A-1", nameless, "i2c-11");
    displays.connect("card1-DP-1", edid("No bus", 2), "i2c-12");
    const auto environment = displays.environment();
    auto unopenable = environment;
    // Only i2c-12 fails to open, so "No bus" drops out for that reason alone. The original
    // function is copied into the lambda, leaving the environment itself unchanged for the
    // availability checks below.
    unopenable.openBus = [open = environment.openBus](const std::string& adapter) {
        return adapter == "i2c-12" ? nullptr : open(adapter);
    };

    std::vector<std::string> keys;
    for (const auto& monitor : DDCNative::monitors(unopenable)) {
        keys.push_back(monitor.key);
        EXPECT_TRUE(monitor.service);
    }
    // A key is the product name, # and the serial number; a serial of 0 is kept as "#0".
    EXPECT_THAT(keys, ElementsAre("Wide#0", "Far#7", "Studio#12345"));
    EXPECT_TRUE(DDCNative::isAvailable(environment));
    // The environment was made before this removal, so availability is looked up at each call.
    displays.removeI2CDev();
    EXPECT_FALSE(DDCNative::isAvailable(environment));
}

}  // namespace
}  // namespace fw::test
