// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "CoreAudio/CoreAudioTypes.hpp"
#include "CoreAudio/PipeWire/PipeWireProperties.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Properties = PipeWireProperties::Properties;
using PipeWireProperties::DeviceClass;

// Feeds hand-written property dictionaries and metadata strings to the PipeWireProperties
// functions and compares what they derive: transport, names, channel count, device class, owning
// program, channel side and volume. The functions are called directly on literals, so no running
// PipeWire server is involved. Larger topics use a table of cases run by one loop, with a label to
// tell which row failed; smaller ones are single expectations. Much of the weight lies on absent,
// malformed or out-of-range values, which have to end in a defined fallback.
TEST(PipeWireProperties, TheTransportComesFromTheNodeAndItsDevice) {
    struct Case {
        const char* what;
        Properties node;
        // Kept optional so that a row can say "no device known", which reaches the function as a
        // null pointer, as opposed to a device with an empty dictionary.
        std::optional<Properties> device;
        std::uint32_t transport;
    };
    // The two card rows share the same node and differ only in the device's bus, so "usb" there
    // must decide the result. HDMI, DisplayPort and the rest are recognised from the node alone.
    // The Bluetooth LE row has no device.api: the node name marks it as Bluetooth and the LC3
    // codec separates it from the classic sbc row.
    const Case cases[] = {
        {"nothing known", {}, std::nullopt, HALTransport::builtIn},
        {"a sound card", {{"device.api", "alsa"}}, Properties{{"device.bus", "pci"}}, HALTransport::builtIn},
        {"a USB card", {{"device.api", "alsa"}}, Properties{{"device.bus", "usb"}}, HALTransport::usb},
        {"HDMI by profile", {{"device.api", "alsa"}, {"device.profile.name", "hdmi-stereo"}}, std::nullopt,
         HALTransport::hdmi},
        {"DisplayPort", {{"api.alsa.pcm.id", "DisplayPort 1"}}, std::nullopt, HALTransport::displayPort},
        {"Bluetooth", {{"device.api", "bluez5"}, {"api.bluez5.codec", "sbc"}}, std::nullopt, HALTransport::bluetooth},
        {"Bluetooth LE", {{"node.name", "bluez_output.00_11.1"}, {"api.bluez5.codec", "LC3"}}, std::nullopt,
         HALTransport::bluetoothLE},
        {"AirPlay", {{"node.name", "raop_sink.living-room.local"}}, std::nullopt, HALTransport::airPlay},
        {"a null sink", {{"factory.name", "support.null-audio-sink"}}, std::nullopt, HALTransport::virtualDevice},
        {"a virtual node", {{"node.virtual", "true"}}, std::nullopt, HALTransport::virtualDevice},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PipeWireProperties::transportType(c.node, c.device ? &*c.device : nullptr), c.transport) << c.what;
    }
}

TEST(PipeWireProperties, ANodeMissingItsNamesOrChannelsStillReadsSensibly) {
    // The numeric id matters only when the dictionary offers nothing better: an empty one with id
    // 42 gives "pipewire-node-42" for both the uid and the display name.
    EXPECT_EQ(PipeWireProperties::uid({}, 42), "pipewire-node-42");
    EXPECT_EQ(PipeWireProperties::displayName({}, 42), "pipewire-node-42");
    EXPECT_EQ(PipeWireProperties::displayName({{"node.name", "alsa_output.x"}}, 1), "alsa_output.x");
    // Together with its neighbours this fixes the precedence: node.description wins over
    // node.nick, which wins over node.name.
    EXPECT_EQ(PipeWireProperties::displayName({{"node.name", "n"}, {"node.nick", "Nick"}}, 1), "Nick");
    EXPECT_EQ(PipeWireProperties::displayName({{"node.nick", "Nick"}, {"node.description", "Speakers"}}, 1), "Speakers");

    struct Case {
        Properties node;
        std::uint32_t channels;
    };
    // A usable audio.channels decides; otherwise the entries of audio.position are counted, with
    // or without brackets and split by spaces or commas. "many" is no number, so "[ MONO ]" yields
    // 1. "-3" has no position to fall back on and must give 0, not wrap round to a huge unsigned
    // count.
    const Case cases[] = {
        {{}, 0},
        {{{"audio.channels", "2"}}, 2},
        {{{"audio.position", "[ FL FR RL RR ]"}}, 4},
        {{{"audio.position", "FL,FR"}}, 2},
        {{{"audio.channels", "many"}, {"audio.position", "[ MONO ]"}}, 1},
        {{{"audio.channels", "-3"}}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PipeWireProperties::declaredChannels(c.node), c.channels);

    EXPECT_EQ(PipeWireProperties::deviceClass({{"media.class", "Audio/Sink"}}), DeviceClass::sink);
    // The "/Virtual" suffix must not keep a source from being recognised, while a playback stream
    // in the next but one line is no device at all.
    EXPECT_EQ(PipeWireProperties::deviceClass({{"media.class", "Audio/Source/Virtual"}}), DeviceClass::source);
    EXPECT_EQ(PipeWireProperties::deviceClass({{"media.class", "Audio/Duplex"}}), DeviceClass::duplex);
    EXPECT_EQ(PipeWireProperties::deviceClass({{"media.class", "Stream/Output/Audio"}}), DeviceClass::none);
    EXPECT_EQ(PipeWireProperties::deviceClass({}), DeviceClass::none);
}

TEST(PipeWireProperties, AStreamsProgramIsItsProcessWithTheBestNameItGives) {
    using Program = PipeWireProperties::Program;
    struct Case {
        const char* what;
        Properties stream;
        std::optional<Properties> client;
        std::optional<Program> program;
    };
    // In the first row the portal's app id beats the binary as bundleID, while application.name
    // gives the name. With just a binary, "pw-cat" fills both fields. The third stream has only a
    // client.id, so pid, name and icon come from the client, and its application.name also stands
    // in as bundleID. Without a positive process id there is no program.
    const Case cases[] = {
        {"a flatpak: its desktop-file id",
         {{"application.process.id", "4100"}, {"pipewire.access.portal.app_id", "org.gnome.Totem"},
          {"application.process.binary", "totem"}, {"application.name", "Videos"}},
         std::nullopt,
         Program{4100, "org.gnome.Totem", "Videos", {}}},
        {"the binary's name when no id is given", {{"application.process.id", "77"}, {"application.process.binary", "pw-cat"}},
         std::nullopt, Program{77, "pw-cat", "pw-cat", {}}},
        {"what the client says, when the stream says nothing",
         {{"client.id", "31"}},
         Properties{{"pipewire.sec.pid", "912"}, {"application.name", "Firefox"}, {"application.icon-name", "firefox"}},
         Program{912, "Firefox", "Firefox", "firefox"}},
        {"no process", {{"application.name", "Ghost"}}, std::nullopt, std::nullopt},
        {"a process id that is none", {{"application.process.id", "-4"}}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto program = PipeWireProperties::program(c.stream, c.client ? &*c.client : nullptr);
        // Asserts because the lines below dereference both optionals. Once the two agree, the
        // check for an empty result also covers the expected side.
        ASSERT_EQ(program.has_value(), c.program.has_value()) << c.what;
        if (!program) continue;
        EXPECT_EQ(program->pid, c.program->pid) << c.what;
        EXPECT_EQ(program->bundleID, c.program->bundleID) << c.what;
        EXPECT_EQ(program->name, c.program->name) << c.what;
        EXPECT_EQ(program->iconName, c.program->iconName) << c.what;
    }

    using Side = PipeWireProperties::Side;
    // FLC and FRC end in C, so the last letter alone can't decide the side.
    for (const char* left : {"FL", "RL", "SL", "FLC"}) EXPECT_EQ(PipeWireProperties::sideOf(left), Side::left) << left;
    for (const char* right : {"FR", "RR", "SR", "FRC"}) EXPECT_EQ(PipeWireProperties::sideOf(right), Side::right) << right;
    // LFE contains an L and still belongs to both sides, as do unnumbered positions such as AUX3
    // and an empty name.
    for (const char* both : {"MONO", "FC", "LFE", "AUX3", ""}) EXPECT_EQ(PipeWireProperties::sideOf(both), Side::both) << both;
}

TEST(PipeWireProperties, VolumesAreShownInTheMixersCubicScale) {
    // The scalar is the cube root of the linear gain: 0.5 * 0.5 * 0.5 = 0.125, and back again in
    // the next line.
    EXPECT_FLOAT_EQ(PipeWireProperties::scalarFromLinear(0.125f), 0.5f);
    EXPECT_FLOAT_EQ(PipeWireProperties::linearFromScalar(0.5f), 0.125f);
    EXPECT_FLOAT_EQ(PipeWireProperties::scalarFromLinear(2.0f), 1.0f);  // the server allows boosts
    EXPECT_FLOAT_EQ(PipeWireProperties::linearFromScalar(1.5f), 1.0f);
    // Comparisons with NaN are false, so a plain range clamp can let it slip through; both
    // directions must turn it into 0.
    EXPECT_EQ(PipeWireProperties::scalarFromLinear(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(PipeWireProperties::linearFromScalar(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(PipeWireProperties::scalarFromLinear(-1.0f), 0.0f);
    // Cubing and taking the root both round, hence a tolerance in place of equality.
    for (float v : {0.1f, 0.33f, 0.8f}) EXPECT_NEAR(PipeWireProperties::scalarFromLinear(PipeWireProperties::linearFromScalar(v)), v, 1e-6f);
}

TEST(PipeWireProperties, MetadataValuesAreReadWhateverTheyHold) {
    EXPECT_EQ(PipeWireProperties::nameInJSON(R"({"name":"alsa_output.pci-0000"})"), "alsa_output.pci-0000");
    EXPECT_EQ(PipeWireProperties::nameInJSON(R"({"nom":"x"})"), std::nullopt);
    // A name that isn't a string counts as missing, just like text that doesn't parse.
    EXPECT_EQ(PipeWireProperties::nameInJSON(R"({"name":3})"), std::nullopt);
    EXPECT_EQ(PipeWireProperties::nameInJSON("not json"), std::nullopt);
    EXPECT_EQ(PipeWireProperties::nameInJSON(""), std::nullopt);
    EXPECT_THAT(PipeWireProperties::numbersInList("[ 44100 48000 ]"), ElementsAre(44100, 48000));
    // A bare number reads as a list of one.
    EXPECT_THAT(PipeWireProperties::numbersInList("48000"), ElementsAre(48000));
    EXPECT_THAT(PipeWireProperties::numbersInList("[ ]"), IsEmpty());
}

}  // namespace
}  // namespace fw
