// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "AudioUnits/AudioOutputUnit.hpp"
#include "CoreAudio/HAL.hpp"
#include "FerrowaveCore/Engine/OutputFanout.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw {
namespace {

using ::testing::ElementsAreArray;

// Checks how channel maps spread one engine output over several devices, how such a map is applied
// to an output unit and reported, and how output groups are made and removed. A map has one entry
// per hardware output channel, holding the engine channel played there or -1 for silence. The map
// tests pass plain device lists and need no hardware. The apply and group tests run on simulated
// hardware, where a device has to be added before a call can find it by UID.
AudioDevice device(std::string uid, int outputs) { return AudioDevice{1, uid, uid, 0, outputs, 48000, 0}; }

std::vector<std::int32_t> silence(int n) { return std::vector<std::int32_t>(static_cast<std::size_t>(n), -1); }

std::vector<std::int32_t> concat(std::initializer_list<std::vector<std::int32_t>> parts) {
    std::vector<std::int32_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Second case: "six" gives 0, 1 and four -1, "mono" gives 0, and the missing and AirPlay outputs
// add no entries. Among the inputs "mic" has no output channels and adds nothing, while "a" adds
// two silent ones, which makes nine entries.
TEST(OutputFanoutTest, FanOutPlaysTheStereoMixOnTheFirstPairOfEveryDevice) {
    const std::vector<AudioDevice> devices{device("a", 2), device("b", 2), device("six", 6), device("mono", 1),
                                           device("Ferrowave16ch_UID", 16), device("mic", 0)};
    const struct {
        std::vector<std::string> outputs, inputs;
        std::optional<std::string> clock;
        std::vector<std::int32_t> map;
    } cases[] = {
        {{"a", "b"}, {}, "Ferrowave16ch_UID", concat({{0, 1, 0, 1}, silence(16)})},
        {{"six", "mono", "missing", "airplay:X"}, {"mic", "a"}, std::nullopt, {0, 1, -1, -1, -1, -1, 0, -1, -1}},
        {{"airplay:X"}, {}, "Ferrowave16ch_UID", silence(16)},
    };
    for (const auto& c : cases)
        EXPECT_THAT(OutputFanout::channelMap(c.outputs, c.inputs, c.clock, devices), ElementsAreArray(c.map));
}

// A block starts at the sum of the counts before it, whether or not those devices exist. With
// counts 2, 2, 4 the AirPlay output uses up channels 2 and 3, so B starts at 4, and B's four
// hardware channels beyond its count stay silent.
TEST(OutputFanoutTest, LayoutGivesEachDeviceItsOwnBlockAndMissingDevicesStillConsumeTheirs) {
    const std::vector<AudioDevice> devices{device("A", 2), device("B", 8), device("one", 1), device("clock", 16)};
    const struct {
        std::vector<std::string> outputs;
        std::vector<int> counts;
        std::optional<std::string> clock;
        std::vector<std::int32_t> map;
    } cases[] = {
        {{"A", "airplay:X", "B"}, {2, 2, 4}, std::nullopt, {0, 1, 4, 5, 6, 7, -1, -1, -1, -1}},
        {{"one", "A"}, {4}, "clock", concat({{0, 4, 5}, silence(16)})},  // a short count list means 2
        {{"A", "missing", "A"}, {2, 6, 2}, std::nullopt, {0, 1, 8, 9}},
    };
    for (const auto& c : cases)
        EXPECT_THAT(OutputFanout::layoutChannelMap(c.outputs, c.counts, {}, c.clock, devices), ElementsAreArray(c.map));
}

class OutputFanoutApplyTest : public test::SimulatedHardwareTest {};

TEST_F(OutputFanoutApplyTest, AppliesTheMapOnlyWhereItIsNeededAndReportsTheOutcome) {
    addDevice(outputDevice("a", 2));
    addDevice(outputDevice("b", 2));
    AudioOutputUnit unit;
    using R = OutputFanout::Result;
    EXPECT_EQ(OutputFanout::apply(unit, {}, {}, std::nullopt), R::notNeeded());
    // One present output without inputs or clock plays correctly unmapped, so the unit is left
    // alone.
    EXPECT_EQ(OutputFanout::apply(unit, {"a"}, {}, std::nullopt), R::notNeeded());
    EXPECT_EQ(OutputFanout::apply(unit, {"missing", "airplay:X"}, {}, std::nullopt), R::notNeeded());  // empty map

    // The result holds the number of outputs asked for and the length of the map: one AirPlay
    // output, and two silent entries for the output side of input "a".
    EXPECT_EQ(OutputFanout::apply(unit, {"airplay:X"}, {"a"}, std::nullopt), R::applied(1, 2));
    EXPECT_EQ(OutputFanout::applyLayout(unit, {"a", "b"}, {2, 2}, {}, std::nullopt), R::applied(2, 4));
    AudioUnitPropertyValue map;
    ASSERT_EQ(unit.getProperty(AudioUnitProperty::channelMap, AudioUnitScopes::output, 0, map), 0);
    // Channels 2 and 3 on the second device tell the layout map from the fan-out map, which would
    // repeat 0 and 1.
    EXPECT_EQ(std::get<std::vector<std::int32_t>>(map), (std::vector<std::int32_t>{0, 1, 2, 3}));

    // A unit that refuses the map: reported as failed with its status.
    class Refusing final : public AudioUnit {
    public:
        Refusing() : AudioUnit({}, AudioComponentInstantiationOptions::none) {}
        AUInternalRenderBlock internalRenderBlock() override { return nullptr; }
    } refusing;
    EXPECT_EQ(OutputFanout::apply(refusing, {"a", "b"}, {}, std::nullopt), R::failed(AUStatus::invalidProperty));
}

TEST_F(OutputFanoutApplyTest, GroupsArePublicStacksAndOnlyGroupsAreDestroyed) {
    addDevice(outputDevice("a", 2));
    addDevice(outputDevice("b", 2));
    EXPECT_EQ(OutputGroups::create("Leer", {}), std::nullopt);

    const auto uid = OutputGroups::create("Beide", {"a", "b"});
    ASSERT_TRUE(uid);
    EXPECT_TRUE(uid->starts_with("design.kelvane.ferrowave.group."));
    PlistValue composition;
    ASSERT_EQ(HAL::getProperty(*hardware.deviceID(*uid), {HALSelector::aggregateComposition}, composition),
              HALStatus::noError);
    // The dictionary is compared whole, so a "private" entry in the composition would fail here
    // too.
    EXPECT_EQ(*composition.dictionary(),
              (PlistDictionary{{"name", "Beide"}, {"uid", *uid}, {"stacked", 1},
                               {"subdevices", PlistArray{PlistDictionary{{"uid", "a"}}, PlistDictionary{{"uid", "b"}}}}}));

    AudioObjectID privateAggregate = 0;
    ASSERT_EQ(HAL::createAggregateDevice({{"uid", "design.kelvane.ferrowave.aggregate.X"}, {"private", 1}},
                                         privateAggregate),
              HALStatus::noError);
    // This aggregate exists, so the refusal rests on its UID lacking the group prefix; the check
    // on line order below confirms that it survives.
    EXPECT_FALSE(OutputGroups::destroy("design.kelvane.ferrowave.aggregate.X"));
    EXPECT_FALSE(OutputGroups::destroy("design.kelvane.ferrowave.group.missing"));
    EXPECT_TRUE(OutputGroups::destroy(*uid));
    EXPECT_FALSE(hardware.deviceID(*uid));
    EXPECT_TRUE(hardware.deviceID("design.kelvane.ferrowave.aggregate.X"));

    // Arms a failure for the next creation, which has to come back as an empty optional just as an
    // empty device list does.
    hardware.failNextAggregateCreation(HALStatus::unspecified);
    EXPECT_EQ(OutputGroups::create("x", {"a"}), std::nullopt);
}

}  // namespace
}  // namespace fw
