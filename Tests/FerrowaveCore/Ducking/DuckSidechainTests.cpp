// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "FerrowaveCore/Ducking/DuckSidechain.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/AllocationCounter.hpp"
#include "Support/Audio/SpeechLike.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using Params = DuckSidechain::Params;

// Tests a sidechain that watches a microphone's peak and lowers one slot of a gain bus while that
// peak is over a threshold. Some tests let simulated hardware deliver buffers as virtual time
// advances; others hand buffers straight to the sidechain through capture, with no clock and no
// start. Either way the result is read back with bus.gain(slot), where 1 means not ducked. From
// unity, a loud cycle is expected to leave floor + (1 − floor) · exp(−frames / (rate · attack)).
// The microphone must exist before its sidechain is created, and stopping or destroying a running
// sidechain returns the slot to 1.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A rule of −32 dB threshold and −18 dB amount.
const float kThreshold = std::pow(10.0f, -32.0f / 20);
// The floor is a linear gain, not a level: 10^(−18/20) is about 0.126. The threshold above is
// about 0.025 on the same linear scale as the samples.
const float kFloor = std::pow(10.0f, -18.0f / 20);
// The fields are threshold, floor, attack in ms and release in ms.
const Params kVoiceRule{kThreshold, kFloor, 20, 400};

/// A voice-level tone: −10 dBFS peak, well over the rule's threshold in every buffer.
const SimulatedSignal kVoice = SimulatedSignal::sine(300, 0.3f);

class DuckSidechainTest : public test::SimulatedHardwareTest {
protected:
    AudioObjectID addMic(const std::string& uid, double rate = 48000, std::uint32_t bufferFrames = 512,
                         std::uint32_t channels = 1) {
        SimulatedDeviceSpec mic = inputDevice(uid, channels);
        mic.sampleRate = rate;
        mic.bufferFrameSize = bufferFrames;
        return addDevice(mic);
    }

    /// Advances virtual time in 1 ms steps until the slot has covered 1 − 1/e (63 %) of the way from
    /// where it stands to `target`: one time constant of the envelope. The milliseconds that took, or −1.
    double msToCoverOneTimeConstant(int slot, float target, int limitMs = 3000) {
        const float from = bus.gain(slot);
        // Works in both directions because the difference is signed: from 1 towards 0.126 the
        // level is 1 − 0.632 · 0.874, about 0.448, and on the way up it lies above `from`.
        const float level = from + (1 - std::exp(-1.0f)) * (target - from);
        for (int ms = 1; ms <= limitMs; ++ms) {
            VirtualTime::advance(1ms);
            const float gain = bus.gain(slot);
            if (target < from ? gain <= level : gain >= level) return ms;
        }
        // −1 lies outside the tolerance of each caller, so a slot that never gets there fails the
        // EXPECT_NEAR instead of passing as a very short time.
        return -1;
    }

    // Belongs to the fixture, so each test starts with a fresh bus, and the bus outlives the
    // sidechains a test body holds by reference to it.
    DuckBus bus;
};

TEST_F(DuckSidechainTest, VoiceLowersTheSlotWithTheAttackAndQuietRaisesItWithTheRelease) {
    const struct {
        const char* what;
        double rate;
        std::uint32_t bufferFrames;
        float attackMs, releaseMs;
    } cases[] = {
        {"48 kHz, 512-frame buffers", 48000, 512, 20, 400},
        // Times that a 48 kHz assumption would stretch by 9 %, more than a buffer.
        {"44.1 kHz, 256-frame buffers, slow attack and fast release", 44100, 256, 200, 60},
    };
    // Each case gets its own slot and device UID, so nothing left by the previous microphone can
    // colour the next measurement.
    int slot = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string uid = std::string("mic-") + std::to_string(slot);
        addMic(uid, c.rate, c.bufferFrames);
        hardware.setInputSignal(uid, kVoice);
        auto sidechain = DuckSidechain::create(uid, slot, {kThreshold, kFloor, c.attackMs, c.releaseMs}, bus);
        ASSERT_TRUE(sidechain);
        EXPECT_EQ(sidechain->sampleRate(), c.rate);
        ASSERT_TRUE(sidechain->start());
        // The slot moves once per buffer, so a time constant is reached within a buffer of its time.
        const double bufferMs = 1000.0 * c.bufferFrames / c.rate;

        // The tolerance is one buffer plus the 1 ms polling step: 10.7 + 1 ms at 48 kHz, 5.8 + 1
        // ms at 44.1 kHz. A 200 ms attack computed for the wrong rate would take about 218 ms and
        // fall outside it.
        EXPECT_NEAR(msToCoverOneTimeConstant(slot, kFloor), c.attackMs, bufferMs + 1);
        VirtualTime::advance(fromSeconds(8 * c.attackMs / 1000));
        // Eight more time constants leave at most e^−8, about 0.0003, of the distance, well within
        // 0.001.
        EXPECT_NEAR(bus.gain(slot), kFloor, 1e-3);
        // The envelope closes in from above, so even rounding must not carry it below the floor.
        // The release has the matching limit at 1.
        EXPECT_GE(bus.gain(slot), kFloor);

        hardware.setInputSignal(uid, SimulatedSignal::silence());
        EXPECT_NEAR(msToCoverOneTimeConstant(slot, 1.0f), c.releaseMs, bufferMs + 1);
        VirtualTime::advance(fromSeconds(8 * c.releaseMs / 1000));
        EXPECT_GT(bus.gain(slot), 0.999f);
        EXPECT_LE(bus.gain(slot), 1.0f);
        ++slot;
    }
}

TEST_F(DuckSidechainTest, QuietInputLeavesTheSlotAtExactlyUnity) {
    std::vector<float> quietSpeech = test::speechLike(48000);
    // A factor of 0.004 is −48 dB, which puts the speech far below the −32 dB threshold.
    for (float& x : quietSpeech) x *= 0.004f;  // peaks near −54 dBFS
    const struct {
        const char* what;
        SimulatedSignal signal;
    } cases[] = {
        {"silence", SimulatedSignal::silence()},
        {"a tone just under the threshold", SimulatedSignal::sine(300, 0.9f * kThreshold)},
        {"noise under the threshold", SimulatedSignal::noise(0.5f * kThreshold)},
        {"distant speech", SimulatedSignal::samples(quietSpeech, 0, true)},
    };
    int slot = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string uid = std::string("mic-") + std::to_string(slot);
        addMic(uid);
        hardware.setInputSignal(uid, c.signal);
        auto sidechain = DuckSidechain::create(uid, slot, kVoiceRule, bus);
        ASSERT_TRUE(sidechain && sidechain->start());
        // Exactly 1, not nearly: the appliers skip the per-sample work only for a gain of exactly 1.
        for (int step = 0; step < 100; ++step) {
            VirtualTime::advance(10ms);
            // Checked every 10 ms for a full second rather than once at the end, so a short dip
            // that recovers is caught too.
            ASSERT_EQ(bus.gain(slot), 1.0f) << "after " << (step + 1) * 10 << " ms";
        }
        ++slot;
    }
}

TEST_F(DuckSidechainTest, OnlyADeviceWithInputsOfThatUidIsAMicrophone) {
    addMic("mic");
    addMic("slow-mic", 44100);
    addDevice(outputDevice("speakers"));
    SimulatedDeviceSpec headset = inputDevice("headset", 1);
    // Gives the headset an output stream beside its input: having outputs must not disqualify a
    // device, whereas the speakers, with outputs alone, are refused.
    headset.outputStreams = {2};
    const AudioObjectID headsetID = addDevice(headset);
    const AudioObjectID rateless = addMic("rateless");
    // The device is still there but its rate cannot be read, so creation has to succeed with
    // fallbackSampleRate instead of returning null.
    hardware.injectFault(rateless, {HALSelector::nominalSampleRate},
                         PropertyFault{.readStatus = HALStatus::unspecified});

    const struct {
        const char* uid;
        bool found;
        double rate;
    } cases[] = {
        {"mic", true, 48000},     {"slow-mic", true, 44100},
        {"headset", true, 48000}, {"rateless", true, DuckSidechain::fallbackSampleRate},
        {"speakers", false, 0},   {"unplugged", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        auto sidechain = DuckSidechain::create(c.uid, 7, kVoiceRule, bus);
        ASSERT_EQ(sidechain != nullptr, c.found);
        // A refused device yields a null pointer, so there is nothing further to ask it.
        if (!sidechain) continue;
        EXPECT_EQ(sidechain->deviceUID(), c.uid);
        EXPECT_EQ(sidechain->slot(), 7);
        EXPECT_EQ(sidechain->sampleRate(), c.rate);
        // Creating a sidechain only finds the device; measuring waits for start().
        EXPECT_FALSE(sidechain->isRunning());
    }
    EXPECT_EQ(DuckSidechain::create("headset", 0, kVoiceRule, bus)->deviceID(), headsetID);
}

TEST_F(DuckSidechainTest, StartsOnceStopsForGoodAndRestartsFromUnity) {
    addMic("mic", 48000, 480);  // 10 ms buffers
    hardware.setInputSignal("mic", kVoice);
    // The share of the remaining distance left after one 10 ms cycle with a 20 ms attack: exp(−480
    // / 960), about 0.607. One cycle from unity gives a gain near 0.656, five give 0.198.
    const double step = std::exp(-480.0 / (48000 * 0.020));
    auto afterCycles = [&](int cycles) {
        return static_cast<float>(kFloor + (1 - kFloor) * std::pow(step, cycles));
    };

    // Puts a foreign value in the slot, so that the gain of 1 after stop() can only come from
    // stop() writing it.
    bus.set(5, 0.3f);
    auto sidechain = DuckSidechain::create("mic", 5, kVoiceRule, bus);
    ASSERT_TRUE(sidechain);
    sidechain->stop();
    EXPECT_EQ(bus.gain(5), 1.0f) << "a sidechain that never ran still frees its slot";

    ASSERT_TRUE(sidechain->start());
    // A second start on a running sidechain reports success but must not register a second
    // procedure, which would apply two steps per buffer.
    ASSERT_TRUE(sidechain->start());
    // 55 ms ends halfway between the fifth and sixth buffer, so the cycle count does not hang on
    // which event comes first at a boundary. Two procedures would make ten steps and a gain near
    // 0.132 instead of 0.198.
    VirtualTime::advance(55ms);
    EXPECT_FLOAT_EQ(bus.gain(5), afterCycles(5)) << "one envelope step per cycle: one procedure";

    sidechain->stop();
    EXPECT_FALSE(sidechain->isRunning());
    EXPECT_EQ(bus.gain(5), 1.0f);
    // Long enough for five more buffers of voice, so a procedure that was still registered would
    // pull the slot down again.
    VirtualTime::advance(50ms);
    EXPECT_EQ(bus.gain(5), 1.0f) << "no procedure left measuring";
    sidechain->stop();
    EXPECT_EQ(bus.gain(5), 1.0f);

    ASSERT_TRUE(sidechain->start());
    // One cycle has run by now. Going on from the earlier 0.198 would give about 0.169, while a
    // fresh envelope gives 0.656.
    VirtualTime::advance(15ms);
    EXPECT_FLOAT_EQ(bus.gain(5), afterCycles(1))
        << "the restart measures from unity, not from where it stopped";

    // Destroying a running sidechain has to do what stop() does: free the slot and end the cycles,
    // or the procedure would go on using a dead object.
    sidechain.reset();
    EXPECT_EQ(bus.gain(5), 1.0f);
    VirtualTime::advance(50ms);
    EXPECT_EQ(bus.gain(5), 1.0f);
}

TEST_F(DuckSidechainTest, AFailedStartLeavesNothingRunning) {
    addMic("mic");
    hardware.setInputSignal("mic", kVoice);
    // The same object goes through all the failures below, so each failed start must leave it fit
    // for the next attempt.
    auto sidechain = DuckSidechain::create("mic", 2, kVoiceRule, bus);
    ASSERT_TRUE(sidechain);

    // These lambdas capture nothing, which lets them convert to the plain function pointer in the
    // case table.
    const auto refuseProcedure = [](SimulatedHardware& h, OSStatus status) { h.failNextIOProcCreation(status); };
    const auto refuseStart = [](SimulatedHardware& h, OSStatus status) { h.failNextDeviceStart(status); };
    const struct {
        const char* what;
        void (*fail)(SimulatedHardware&, OSStatus);
        OSStatus status;
    } cases[] = {
        {"the procedure is refused", refuseProcedure, HALStatus::unspecified},
        {"the procedure comes without an id", refuseProcedure, HALStatus::noError},
        {"the device does not start", refuseStart, HALStatus::illegalOperation},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The failure is armed right before the start that should meet it, and is used up by it;
        // the last start, with nothing armed, succeeds.
        c.fail(hardware, c.status);
        EXPECT_FALSE(sidechain->start());
        EXPECT_FALSE(sidechain->isRunning());
        // Voice is playing all this time, so a procedure left behind by the failed start would
        // show as a gain below 1.
        VirtualTime::advance(100ms);
        EXPECT_EQ(bus.gain(2), 1.0f);
    }
    ASSERT_TRUE(sidechain->start());
    VirtualTime::advance(100ms);
    // Nine buffers of 10.7 ms fit in 100 ms, which brings the gain to about 0.133.
    EXPECT_LT(bus.gain(2), 0.2f);
}

TEST_F(DuckSidechainTest, AMicrophoneThatVanishesReadsDeadAndItsSidechainStopsCleanly) {
    const AudioObjectID mic = addMic("mic");
    hardware.setInputSignal("mic", kVoice);
    auto sidechain = DuckSidechain::create("mic", 9, kVoiceRule, bus);
    ASSERT_TRUE(sidechain && sidechain->start());
    VirtualTime::advance(200ms);
    EXPECT_TRUE(sidechain->isAlive());
    // Keeps the exact value so that the slot can later be shown to hold still, not merely to stay
    // low.
    const float ducked = bus.gain(9);
    EXPECT_NEAR(ducked, kFloor, 1e-3);

    hardware.injectFault(mic, {HALSelector::deviceIsAlive},
                         PropertyFault{.readStatus = HALStatus::unspecified});
    EXPECT_FALSE(sidechain->isAlive()) << "a liveness the hardware cannot tell counts as dead";
    // Lifts the fault so that the next dead reading comes from the missing device and not from a
    // failed read.
    hardware.clearFaults();

    ASSERT_TRUE(hardware.removeDevice("mic"));
    VirtualTime::advance(500ms);
    // No cycles come any more: the slot holds on until the sidechain is stopped.
    EXPECT_EQ(bus.gain(9), ducked);
    EXPECT_FALSE(sidechain->isAlive());
    // The device is gone by now, yet stop() still has to clear the running state and free the
    // slot.
    sidechain->stop();
    EXPECT_FALSE(sidechain->isRunning());
    EXPECT_EQ(bus.gain(9), 1.0f);

    // Plugged back in, the microphone is a new device: the old sidechain stays dead, a new one measures.
    addMic("mic");
    hardware.setInputSignal("mic", kVoice);
    EXPECT_FALSE(sidechain->isAlive());
    // Lets go of the old sidechain before another takes slot 9, so that just one of them writes to
    // it.
    sidechain.reset();
    auto again = DuckSidechain::create("mic", 9, kVoiceRule, bus);
    ASSERT_TRUE(again && again->start());
    EXPECT_TRUE(again->isAlive());
    VirtualTime::advance(200ms);
    EXPECT_NEAR(bus.gain(9), kFloor, 1e-3);
}

/// One hand-made input buffer: `channels` interleaved channels of `samples` samples, or no data.
struct Buffer {
    std::uint32_t channels;
    std::vector<float> samples;
    // Separate from `samples` so that a buffer can state a byte size above zero and still have a
    // null data pointer.
    bool hasData = true;
};

/// Runs one cycle of `sidechain` on `buffers`.
void capture(DuckSidechain& sidechain, std::vector<Buffer>& buffers) {
    // The list points into the samples of `buffers` and lives just for this call, which is enough
    // because the cycle runs before capture returns.
    std::vector<AudioBuffer> list;
    for (Buffer& b : buffers)
        list.push_back({b.channels, static_cast<std::uint32_t>(b.samples.size() * 4),
                        b.hasData ? b.samples.data() : nullptr});
    sidechain.captureForTesting({static_cast<std::uint32_t>(list.size()), list.data()});
}

std::vector<float> quietWithOneLoudSample(std::size_t samples, std::size_t loudAt) {
    std::vector<float> s(samples, 0.001f);
    // The one loud sample is negative, so a peak taken without the absolute value would miss it.
    // The rest, at 0.001, lies under the threshold, so skipping this sample would leave the slot
    // at 1.
    s[loudAt] = -0.5f;
    return s;
}

TEST_F(DuckSidechainTest, ACycleIsAsLongAsItsLongestBufferAndPeaksOverEverySample) {
    addMic("mic");
    const struct {
        const char* what;
        std::vector<Buffer> buffers;
        int frames;  // 0: the cycle changes nothing
    } cases[] = {
        {"stereo interleaved: 4096 bytes are 512 frames, the loud sample is the last right one",
         {{2, quietWithOneLoudSample(1024, 1023)}},
         512},
        {"the longest buffer sets the length; a shorter one still adds its peak",
         {{1, quietWithOneLoudSample(128, 5)}, {1, std::vector<float>(384, 0.001f)}},
         384},
        {"a buffer without data counts for nothing",
         {{1, std::vector<float>(2048), false}, {1, quietWithOneLoudSample(256, 0)}},
         256},
        {"a buffer of no channels counts as mono", {{0, quietWithOneLoudSample(512, 100)}}, 512},
        {"no buffers", {}, 0},
        {"only buffers without data", {{1, quietWithOneLoudSample(512, 0), false}}, 0},
        {"empty buffers", {{1, {}}, {2, {}}}, 0},
    };
    // Copied, not referenced, because the table is const and an AudioBuffer needs a writable
    // pointer to the samples.
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        auto sidechain = DuckSidechain::create("mic", 3, kVoiceRule, bus);
        // A marker written after creation: cycles of zero frames must leave it alone, while a real
        // cycle overwrites it, since the envelope starts from 1 and not from what the bus holds.
        bus.set(3, 0.7f);
        capture(*sidechain, c.buffers);
        if (c.frames == 0) {
            EXPECT_EQ(bus.gain(3), 0.7f);
            continue;
        }
        // Each frame count gives its own gain: 512 frames about 0.639, 384 about 0.712 and 256
        // about 0.795. Reading the 1024 interleaved stereo samples as 1024 frames would give
        // 0.427.
        const double step = std::exp(-c.frames / (48000 * 0.020));
        EXPECT_FLOAT_EQ(bus.gain(3), static_cast<float>(kFloor + (1 - kFloor) * step));
    }
}

TEST_F(DuckSidechainTest, NonFiniteSamplesCountAsSilenceAndTheSlotRecovers) {
    addMic("mic");
    auto voiceBlock = [] {
        std::vector<float> s(512);
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.3f * std::sin(0.04f * static_cast<float>(i));
        return s;
    };
    auto filled = [](float value) { return std::vector<float>(512, value); };
    std::vector<float> spoiledVoice = voiceBlock();
    // Spoils every seventh sample, −Inf at even and NaN at odd positions. Enough good samples
    // remain near the 0.3 peak to keep the block over the threshold, and the target is the same
    // floor however loud the voice is.
    for (std::size_t i = 0; i < spoiledVoice.size(); i += 7) spoiledVoice[i] = i % 2 ? kNaN : -kInf;

    const struct {
        const char* what;
        std::vector<float> burst;
        std::vector<float> heardAs;
    } cases[] = {
        {"NaN", filled(kNaN), filled(0)},
        {"+Inf", filled(kInf), filled(0)},
        {"-Inf", filled(-kInf), filled(0)},
        {"NaN and Inf among voice", spoiledVoice, voiceBlock()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto sidechain = DuckSidechain::create("mic", 1, kVoiceRule, bus);
        // Takes the cleaned-up version of the same blocks on another slot, so the two gains can be
        // compared exactly, step by step.
        auto reference = DuckSidechain::create("mic", 2, kVoiceRule, bus);
        // Voice, a burst of three blocks, voice again, then quiet: as if the burst were what it is heard as.
        const std::vector<std::vector<float>> blocks[2] = {
            {voiceBlock(), c.burst, c.burst, c.burst, voiceBlock(), voiceBlock(), filled(0), filled(0)},
            {voiceBlock(), c.heardAs, c.heardAs, c.heardAs, voiceBlock(), voiceBlock(), filled(0), filled(0)},
        };
        for (std::size_t i = 0; i < blocks[0].size(); ++i) {
            std::vector<Buffer> spoiled{{1, blocks[0][i]}}, clean{{1, blocks[1][i]}};
            capture(*sidechain, spoiled);
            capture(*reference, clean);
            // Stops at the first bad block, since a NaN in the envelope would stay there and spoil
            // each later comparison as well.
            ASSERT_TRUE(std::isfinite(bus.gain(1))) << "block " << i;
            EXPECT_EQ(bus.gain(1), bus.gain(2)) << "block " << i;
        }
        // Two quiet blocks are about 21 ms of a 400 ms release: the slot is on its way up but
        // cannot have arrived, so a gain stuck at either end fails.
        EXPECT_GT(bus.gain(1), kFloor);
        EXPECT_LT(bus.gain(1), 1.0f);
    }
}

TEST_F(DuckSidechainTest, NewParametersApplyFromTheNextCycle) {
    addMic("mic");
    // The threshold of 0.1 is above the constant 0.05 input used below, and the later 0.01 is
    // under it, so the verdict changes through update() alone.
    auto sidechain = DuckSidechain::create("mic", 4, {0.1f, kFloor, 20, 400}, bus);
    std::vector<Buffer> speech{{1, std::vector<float>(512, 0.05f)}};
    capture(*sidechain, speech);
    EXPECT_EQ(bus.gain(4), 1.0f) << "under the threshold";

    sidechain->update({0.01f, kFloor, 20, 400});
    capture(*sidechain, speech);
    const float ducked = bus.gain(4);
    EXPECT_LT(ducked, 1.0f) << "over the new threshold at once";

    // A floor that is no number lowers nothing rather than turning the slot into NaN for good.
    sidechain->update({0.01f, kNaN, 20, 400});
    capture(*sidechain, speech);
    // With no usable floor the slot heads back to 1 by the release, although the input is still
    // over the threshold.
    EXPECT_GT(bus.gain(4), ducked);
    sidechain->update({0.01f, kFloor, 0, 400});
    capture(*sidechain, speech);
    // One buffer of 10.7 ms is over a hundred time constants of 0.1 ms, so a single cycle lands on
    // the floor. Dividing by an attack of 0 is avoided this way.
    EXPECT_NEAR(bus.gain(4), kFloor, 1e-6) << "an attack of 0 counts as 0.1 ms";
}

TEST_F(DuckSidechainTest, ACycleAllocatesNothing) {
    if (!test::AllocationCounter::supported()) GTEST_SKIP() << "the allocator is replaced in this build";
    addMic("mic");
    auto sidechain = DuckSidechain::create("mic", 6, kVoiceRule, bus);
    std::vector<Buffer> loud{{2, std::vector<float>(512, 0.3f)}}, quiet{{2, std::vector<float>(512, 0.0f)}};
    // 512 float samples are 2048 bytes, or 256 stereo frames. The lists are built before the loop
    // so that their own allocations are not counted.
    std::vector<AudioBuffer> loudList{{2, 2048, loud[0].samples.data()}},
        quietList{{2, 2048, quiet[0].samples.data()}};
    const AudioBufferList lists[2] = {{1, loudList.data()}, {1, quietList.data()}};
    std::size_t allocations = 0;
    for (int cycle = 0; cycle < 200; ++cycle) {
        // Updates at cycles 0, 50, 100 and 150 with attacks of 20, 70, 120 and 170 ms. It runs
        // before the counter exists, so only the cycle that picks the parameters up is measured.
        if (cycle % 50 == 0) sidechain->update({kThreshold, kFloor, 20.0f + static_cast<float>(cycle), 400});
        test::AllocationCounter counter;
        // Alternates 20 loud and 20 quiet cycles, so both the attack and the release path are
        // counted.
        sidechain->captureForTesting(lists[(cycle / 20) % 2]);
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    // Shows that the cycles really did work. The run ends on 20 quiet cycles, about 107 ms, too
    // short for a 400 ms release to reach 1.
    EXPECT_LT(bus.gain(6), 1.0f);
}

}  // namespace
}  // namespace fw
