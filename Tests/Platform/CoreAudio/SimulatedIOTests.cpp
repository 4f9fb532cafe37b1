// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <cmath>
#include <vector>

#include "CoreAudio/HAL.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

/// An I/O procedure that records what its cycles deliver and can play a constant.
struct RecordingProc {
    struct Stream {
        std::uint32_t channels;
        bool hasData;
        float peak;
    };
    std::vector<std::vector<Stream>> cycles;
    float playValue = 0;  // written to every output sample
    AudioDeviceIOProcID id = 0;
    AudioObjectID device = kAudioObjectUnknown;

    void create(AudioObjectID onDevice) {
        device = onDevice;
        ASSERT_EQ(HAL::createIOProcIDWithBlock(
                      device,
                      [this](const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp*, AudioBufferList* out,
                             const AudioTimeStamp*) {
                          std::vector<Stream> streams;
                          for (std::uint32_t k = 0; k < in->numberBuffers; ++k) {
                              const AudioBuffer& b = in->buffers[k];
                              float peak = 0;
                              const auto* samples = static_cast<const float*>(b.data);
                              for (std::uint32_t i = 0; samples && i < b.dataByteSize / 4; ++i)
                                  peak = std::max(peak, std::fabs(samples[i]));
                              streams.push_back({b.numberChannels, b.data != nullptr, peak});
                          }
                          cycles.push_back(streams);
                          for (std::uint32_t k = 0; k < out->numberBuffers; ++k) {
                              auto* samples = static_cast<float*>(out->buffers[k].data);
                              for (std::uint32_t i = 0; i < out->buffers[k].dataByteSize / 4; ++i) samples[i] = playValue;
                          }
                      },
                      id),
                  HALStatus::noError);
    }
    void start() { ASSERT_EQ(HAL::startDevice(device, id), HALStatus::noError); }
    void stop() { ASSERT_EQ(HAL::stopDevice(device, id), HALStatus::noError); }
};

class SimulatedIOTest : public test::SimulatedHardwareTest {
protected:
    AudioObjectID makeAggregate(PlistDictionary description) {
        AudioObjectID id = kAudioObjectUnknown;
        EXPECT_EQ(HAL::createAggregateDevice(description, id), HALStatus::noError);
        return id;
    }

    static PlistArray subdevices(std::initializer_list<const char*> uids) {
        PlistArray list;
        for (const char* uid : uids) list.push_back(PlistDictionary{{"uid", uid}});
        return list;
    }


    std::string makeTap(HAL::ProcessTapDescription description) {
        AudioObjectID tap = 0;
        EXPECT_EQ(HAL::createProcessTap(description, tap), HALStatus::noError);
        return description.uuid.uuidString();
    }
};

TEST_F(SimulatedIOTest, AggregateStreamsFollowSubDevicesThenTapsAndSwitchedOffStreamsKeepTheirSlot) {
    addDevice(inputDevice("mic", 1));
    SimulatedDeviceSpec interface = inputDevice("interface", 2);
    interface.inputStreams = {2, 4};
    addDevice(interface);
    const std::string tap = makeTap(HAL::ProcessTapDescription::stereoGlobalTap({}));
    const AudioObjectID aggregate = makeAggregate(
        {{"uid", "agg-1"}, {"name", "Test"}, {"master", "mic"},
         {"subdevices", subdevices({"interface", "missing", "mic", "mic"})},
         {"taps", PlistArray{PlistDictionary{{"uid", tap}, {"drift", true}}}}});

    RecordingProc proc;
    proc.create(aggregate);
    // Switch off the second stream for this procedure only.
    PropertyValue usage;
    ASSERT_EQ(HAL::getPropertyData(aggregate, {HALSelector::ioProcStreamUsage, HALScope::input}, usage, proc.id),
              HALStatus::noError);
    auto streamUsage = std::get<IOProcStreamUsage>(usage);
    ASSERT_EQ(streamUsage.streamIsOn.size(), 5u);
    streamUsage.streamIsOn[1] = false;
    ASSERT_EQ(HAL::setPropertyData(aggregate, {HALSelector::ioProcStreamUsage, HALScope::input}, streamUsage),
              HALStatus::noError);
    RecordingProc other;
    other.create(aggregate);
    proc.start();
    other.start();
    VirtualTime::advance(20ms);

    ASSERT_FALSE(proc.cycles.empty());
    const auto& streams = proc.cycles.back();
    ASSERT_EQ(streams.size(), 5u);  // interface 2+4, mic twice, one stereo tap
    const std::vector<std::uint32_t> channels{streams[0].channels, streams[1].channels, streams[2].channels,
                                              streams[3].channels, streams[4].channels};
    EXPECT_EQ(channels, (std::vector<std::uint32_t>{2, 4, 1, 1, 2}));
    EXPECT_TRUE(streams[0].hasData);
    EXPECT_FALSE(streams[1].hasData);
    EXPECT_TRUE(other.cycles.back()[1].hasData);
}

TEST_F(SimulatedIOTest, TwoProceduresOnOneMicrophoneHearTheSameSignalEveryCycle) {
    addDevice(inputDevice("mic", 1));
    hardware.setInputSignal("mic", Signal::sine(1000, 0.5f));
    const AudioObjectID mic = *hardware.deviceID("mic");
    RecordingProc a, b;
    a.create(mic);
    b.create(mic);
    a.start();
    b.start();
    VirtualTime::advance(100ms);

    // 512-frame cycles at 48 kHz: 9 full cycles in 100 ms.
    EXPECT_EQ(a.cycles.size(), 9u);
    EXPECT_EQ(b.cycles.size(), 9u);
    EXPECT_NEAR(a.cycles.back()[0].peak, 0.5f, 1e-3f);
    EXPECT_EQ(a.cycles.back()[0].peak, b.cycles.back()[0].peak);

    std::uint32_t running = 0;
    ASSERT_EQ(HAL::getProperty(mic, {HALSelector::deviceIsRunningSomewhere}, running), HALStatus::noError);
    EXPECT_EQ(running, 1u);
    a.stop();
    b.stop();
    const std::size_t before = a.cycles.size();
    VirtualTime::advance(100ms);
    EXPECT_EQ(a.cycles.size(), before);
    ASSERT_EQ(HAL::getProperty(mic, {HALSelector::deviceIsRunningSomewhere}, running), HALStatus::noError);
    EXPECT_EQ(running, 0u);
}

TEST_F(SimulatedIOTest, TappedProgramReachesTheAggregateAndLeavesTheSpeakersWhileTapped) {
    addDevice(inputDevice("mic", 1));
    addDevice(outputDevice("speakers"));
    hardware.setDefaultOutputDevice("speakers");
    hardware.setInputSignal("mic", Signal::sine(500, 0.25f));
    const AudioObjectID player = startPlayingProgram(4242, Signal::sine(440, 0.5f));

    VirtualTime::advance(200ms);
    EXPECT_NEAR(hardware.outputLevel("speakers", 0, 4800), 0.5f / std::sqrt(2.0f), 0.01f);

    HAL::ProcessTapDescription description = HAL::ProcessTapDescription::stereoMixdown({player});
    description.muteBehavior = HAL::TapMuteBehavior::mutedWhenTapped;
    const std::string tap = makeTap(description);
    const AudioObjectID aggregate = makeAggregate(
        {{"uid", "agg-tap"}, {"name", "Bridge"}, {"master", "mic"}, {"subdevices", subdevices({"mic"})},
         {"taps", PlistArray{PlistDictionary{{"uid", tap}, {"drift", true}}}}});
    RecordingProc capture;
    capture.create(aggregate);
    capture.start();
    VirtualTime::advance(200ms);

    ASSERT_FALSE(capture.cycles.empty());
    const auto& streams = capture.cycles.back();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_NEAR(streams[0].peak, 0.25f, 1e-3f);  // the microphone in its own stream
    EXPECT_NEAR(streams[1].peak, 0.5f, 1e-3f);   // the program in the tap's stream
    EXPECT_LT(hardware.outputLevel("speakers", 0, 4800), 1e-6f);

    // Once nobody reads the tap, the program is heard again.
    capture.stop();
    VirtualTime::advance(200ms);
    EXPECT_NEAR(hardware.outputLevel("speakers", 0, 4800), 0.5f / std::sqrt(2.0f), 0.01f);
}

TEST_F(SimulatedIOTest, AggregateOutputIsSplitToSubDevicesAndDriverDevicesLoopBack) {
    addDevice(outputDevice("left-box", 2));
    hardware.installDriver("1.0", PlistValue(PlistDictionary{
                                      {"devices", PlistArray{PlistDictionary{{"uid", "FW-A"}, {"name", "Patch"}}}}}));
    const AudioObjectID aggregate = makeAggregate(
        {{"uid", "agg-out"}, {"name", "Out"}, {"master", "Ferrowave16ch_UID"},
         {"subdevices", subdevices({"left-box", "FW-A", "Ferrowave16ch_UID"})}});
    std::vector<std::uint32_t> outputs;
    StreamConfiguration config;
    ASSERT_EQ(HAL::getProperty(aggregate, {HALSelector::streamConfiguration, HALScope::output}, config),
              HALStatus::noError);
    EXPECT_THAT(config.channelsPerStream, ElementsAre(2u, 16u, 16u));

    RecordingProc player;
    player.playValue = 0.125f;
    player.create(aggregate);
    player.start();
    RecordingProc listener;  // another program recording the patch's virtual device
    listener.create(*hardware.deviceID("FW-A"));
    listener.start();
    VirtualTime::advance(100ms);

    EXPECT_NEAR(hardware.outputLevel("left-box", 1, 2400), 0.125f, 1e-6f);
    ASSERT_FALSE(listener.cycles.empty());
    EXPECT_NEAR(listener.cycles.back()[0].peak, 0.125f, 1e-6f);
}

TEST_F(SimulatedIOTest, RemovingTheDriverLeavesAggregatesRunningOnWhatRemains) {
    addDevice(inputDevice("mic", 1));
    hardware.setInputSignal("mic", Signal::sine(1000, 0.5f));
    hardware.installDriver("1.0", PlistValue(PlistDictionary{
                                      {"devices", PlistArray{PlistDictionary{{"uid", "FW-A"}, {"name", "Patch"}}}}}));
    const AudioObjectID aggregate = makeAggregate({{"uid", "agg-bridge"}, {"name", "Bridge"},
                                                   {"master", "Ferrowave16ch_UID"},
                                                   {"subdevices", subdevices({"mic", "FW-A", "Ferrowave16ch_UID"})}});
    RecordingProc capture;
    capture.create(aggregate);
    capture.start();
    VirtualTime::advance(50ms);
    ASSERT_EQ(capture.cycles.back().size(), 3u);

    hardware.removeDriver();
    EXPECT_FALSE(hardware.deviceID("FW-A"));
    EXPECT_FALSE(hardware.deviceID("Ferrowave16ch_UID"));
    EXPECT_EQ(hardware.deviceID("agg-bridge"), aggregate);
    StreamConfiguration config;
    ASSERT_EQ(HAL::getProperty(aggregate, {HALSelector::streamConfiguration, HALScope::input}, config),
              HALStatus::noError);
    EXPECT_THAT(config.channelsPerStream, ElementsAre(1u));

    // The aggregate goes on with the microphone alone, and its owner can still destroy it.
    const std::size_t before = capture.cycles.size();
    VirtualTime::advance(50ms);
    ASSERT_GT(capture.cycles.size(), before);
    ASSERT_EQ(capture.cycles.back().size(), 1u);
    EXPECT_NEAR(capture.cycles.back()[0].peak, 0.5f, 1e-3f);
    capture.stop();
    EXPECT_EQ(HAL::destroyAggregateDevice(aggregate), HALStatus::noError);
    EXPECT_EQ(hardware.counters().aggregatesDestroyed, 1);
}

TEST_F(SimulatedIOTest, SpeakerLatencyIsOneBufferAfterTheInput) {
    addDevice(inputDevice("mic", 1));
    addDevice(outputDevice("speakers"));
    // The impulse lies in frame 4800 of the shared clock; the aggregate passes input to output.
    hardware.setInputSignal("mic", Signal::impulse(4800));
    const AudioObjectID aggregate = makeAggregate(
        {{"uid", "agg-thru"}, {"name", "Thru"}, {"master", "mic"}, {"subdevices", subdevices({"speakers", "mic"})}});
    AudioDeviceIOProcID proc = 0;
    ASSERT_EQ(HAL::createIOProcIDWithBlock(
                  aggregate,
                  [](const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp*, AudioBufferList* out,
                     const AudioTimeStamp*) {
                      const auto* mic = static_cast<const float*>(in->buffers[0].data);
                      auto* left = static_cast<float*>(out->buffers[0].data);
                      const std::uint32_t frames = in->buffers[0].dataByteSize / 4;
                      for (std::uint32_t i = 0; i < frames; ++i) left[2 * i] = mic[i];
                  },
                  proc),
              HALStatus::noError);
    ASSERT_EQ(HAL::startDevice(aggregate, proc), HALStatus::noError);
    VirtualTime::advance(300ms);
    EXPECT_EQ(hardware.firstSoundFrame("speakers", 0), 4800 + 512);
}

TEST_F(SimulatedIOTest, CreationFailuresAreInjectedOnce) {
    hardware.failNextAggregateCreation(0);
    AudioObjectID id = 99;
    EXPECT_EQ(HAL::createAggregateDevice({{"uid", "x"}}, id), HALStatus::noError);
    EXPECT_EQ(id, kAudioObjectUnknown);
    EXPECT_EQ(HAL::createAggregateDevice({{"uid", "x"}}, id), HALStatus::noError);
    EXPECT_NE(id, kAudioObjectUnknown);
    EXPECT_EQ(HAL::createAggregateDevice({{"uid", "x"}}, id), HALStatus::illegalOperation);  // uid taken

    hardware.failNextProcessTapCreation(HALStatus::unspecified);
    AudioObjectID tap = 0;
    EXPECT_EQ(HAL::createProcessTap(HAL::ProcessTapDescription::stereoGlobalTap({}), tap), HALStatus::unspecified);
}

}  // namespace
}  // namespace fw
