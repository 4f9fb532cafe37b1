// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

#include "App/Support/GraphStoreFixture.hpp"
#include "AudioUnits/Effects/NBandEQUnit.hpp"
#include "AudioUnits/Effects/PlatformEffectUnits.hpp"
#include "Support/AudioUnits/RunawayUnit.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using Category = FWLog::Category;

// A microphone and speakers spkA; a patch "P" from the microphone through one chain of one stored filter.
class GraphStoreChainSafety : public test::GraphStoreTest {
protected:
    GraphStoreChainSafety() {
        registerPlatformEffectUnits();
        addDevice(inputDevice("mic"));
        addDevice(outputDevice("spkA"));
    }

    /// The patch, started, with `descriptor` restored from `state` in the microphone's chain.
    std::unique_ptr<GraphStore> playThrough(const AudioUnitDescriptor& descriptor,
                                            std::optional<std::vector<std::uint8_t>> state = std::nullopt) {
        PatchEndpoint mic = device("mic");
        mic.chainID = chain;
        auto store = makeStore(
            PatchConfig{.name = "P",
                        .sources = {mic},
                        .sinks = {device("spkA")},
                        .chains = {PatchConfig::Chain{
                            .id = chain,
                            .filters = {PatchConfig::Filter{
                                .id = slot, .descriptor = descriptor, .state = std::move(state)}}}}});
        showDevices(*store);
        test::internals(*store).loadPendingUnits();
        start(*store);
        return store;
    }

    float peakPlayed(std::size_t frames) {
        const auto played = hardware.recentOutput("spkA", 0, frames);
        float peak = 0;
        for (const float x : played) peak = std::max(peak, std::fabs(x));
        return peak;
    }

    const Subscription runaway = test::RunawayUnit::install();
    const UUID chain = UUID::random();
    const UUID slot = UUID::random();
};

// A stored equaliser as a damaged or hostile file may hold it, every value within its range: sixteen bands of
// resonant high-pass at 24 kHz, the top of the range, 0.05 octaves wide, global gain 0. The patch runs at
// 48 kHz, where half the rate holds none of their resonance: nothing is lifted, so the speakers never play
// louder than the microphone, and fall silent with it.
TEST_F(GraphStoreChainSafety, AStoredEqualiserOfResonancesAtTheTopNeverPlaysLouderThanItsSource) {
    NBandEQUnit stored(NBandEQUnit::description, AudioComponentInstantiationOptions::none);
    for (std::uint32_t b = 0; b < NBandEQUnit::numberOfBands; ++b)
        for (const auto& [address, value] : {std::pair{NBandEQUnit::filterType, 4.0f},
                                             {NBandEQUnit::frequency, 24000.0f},
                                             {NBandEQUnit::bandwidth, 0.05f},
                                             {NBandEQUnit::bypassBand, 0.0f}})
            stored.parameterTree()->parameterWithAddress(address + b)->setValue(value);
    const AudioUnitDescriptor nBand{"N-Band EQ", fourCharCode("aufx"), fourCharCode("nbeq"),
                                    fourCharCode("appl"), "Apple"};

    hardware.setInputSignal("mic", SimulatedSignal::noise(0.18f));
    const auto store = playThrough(nBand, PlistValue(*stored.fullState()).toBinary());
    ASSERT_TRUE(store->isRunning());
    ASSERT_TRUE(store->effectUnit(slot));
    VirtualTime::advance(1s);
    EXPECT_LE(peakPlayed(48000), 0.18f);

    hardware.setInputSignal("mic", SimulatedSignal::silence());
    VirtualTime::advance(1s);
    EXPECT_LT(peakPlayed(43200), 1e-6f) << "0.1 s after the microphone fell silent";
}

// A filter whose render goes non-finite is heard as silence, and the log says so once, however long it goes
// on.
TEST_F(GraphStoreChainSafety, AFilterThatGoesNonFiniteIsSilencedAndLoggedOnce) {
    const AudioUnitDescriptor runaway{"Ausreißer", test::RunawayUnit::description.componentType,
                                      test::RunawayUnit::description.componentSubType,
                                      test::RunawayUnit::description.componentManufacturer, "Test"};
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    const auto store = playThrough(runaway);
    ASSERT_TRUE(store->isRunning());
    const auto unit = std::dynamic_pointer_cast<test::RunawayUnit>(store->effectUnit(slot)->audioUnit());
    ASSERT_TRUE(unit);
    VirtualTime::advance(500ms);
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);

    log.clear();
    unit->switches->fault = true;
    VirtualTime::advance(3s);
    EXPECT_EQ(peakPlayed(48000), 0.0f);
    EXPECT_GT(unit->silencedRenders(), 100u);
    EXPECT_THAT(log.lines(Category::engine),
                ::testing::ElementsAre(
                    "warn Filter Ausreißer rechnete ungültige Werte — stumm geschaltet und zurückgesetzt"));

    unit->switches->fault = false;
    VirtualTime::advance(500ms);
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);
}

}  // namespace
}  // namespace fw
