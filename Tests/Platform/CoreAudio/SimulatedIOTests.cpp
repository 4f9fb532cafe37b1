// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

#include <cmath>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "CoreAudio/HAL.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/VirtualTime.hpp"
#include "SimulatedIOTest.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;
using test::RecordingProc;
using test::SimulatedIOTest;

// Runs I/O procedures on simulated devices, aggregates and process taps, and checks the samples
// that reach them and the speakers. A test adds devices and signals, builds an aggregate from
// their UIDs, creates a procedure and then starts it. Cycles happen while VirtualTime::advance()
// moves the clock, so results are read after it. RecordingProc serves where peaks suffice; tests
// on sound quality collect raw samples and measure them with listen(). The last tests cover
// threads, calls made inside an I/O block and injected creation failures.
TEST_F(SimulatedIOTest, AggregateStreamsFollowSubDevicesThenTapsAndSwitchedOffStreamsKeepTheirSlot) {
    addDevice(inputDevice("mic", 1));
    SimulatedDeviceSpec interface = inputDevice("interface", 2);
    interface.inputStreams = {2, 4};
    addDevice(interface);
    // The tap has to exist first, because the aggregate's description names it by its uid.
    const std::string tap = makeTap(HAL::ProcessTapDescription::stereoGlobalTap({}));
    // The clock device "mic" is listed behind "interface", so the stream order below shows that
    // the list counts and not the clock. "missing" matches no device, and "mic" appears twice on
    // purpose.
    const AudioObjectID aggregate = makeAggregate(
        {{"uid", "agg-1"}, {"name", "Test"}, {"master", "mic"},
         {"subdevices", subdevices({"interface", "missing", "mic", "mic"})},
         {"taps", PlistArray{PlistDictionary{{"uid", tap}, {"drift", true}}}}});

    RecordingProc proc;
    proc.create(aggregate);
    // Switch off the second stream for this procedure only.
    PropertyValue usage;
    // The procedure's id goes along as the qualifier, since stream usage belongs to a procedure
    // and not to the device.
    ASSERT_EQ(HAL::getPropertyData(aggregate, {HALSelector::ioProcStreamUsage, HALScope::input}, usage, proc.id),
              HALStatus::noError);
    // The whole struct goes back in the write below, which has no separate argument for the
    // procedure. It must therefore be the one fetched for this procedure.
    auto streamUsage = std::get<IOProcStreamUsage>(usage);
    // 2 streams of the interface, 2 for the microphone listed twice and 1 tap; the unknown UID
    // takes no slot.
    ASSERT_EQ(streamUsage.streamIsOn.size(), 5u);
    streamUsage.streamIsOn[1] = false;
    ASSERT_EQ(HAL::setPropertyData(aggregate, {HALSelector::ioProcStreamUsage, HALScope::input}, streamUsage),
              HALStatus::noError);
    // Runs on the same aggregate with its streams untouched, to show that the switch affects one
    // procedure and not the device.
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
    // The switched-off stream still reports its 4 channels. Were it left out, the streams behind
    // it would move and procedures would read the wrong buffers.
    EXPECT_EQ(channels, (std::vector<std::uint32_t>{2, 4, 1, 1, 2}));
    EXPECT_TRUE(streams[0].hasData);
    // Off means a null data pointer in an otherwise normal slot; the other procedure gets data in
    // the same one.
    EXPECT_FALSE(streams[1].hasData);
    EXPECT_TRUE(other.cycles.back()[1].hasData);
}

TEST_F(SimulatedIOTest, TwoProceduresOnOneMicrophoneHearTheSameSignalEveryCycle) {
    addDevice(inputDevice("mic", 1));
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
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
    // A 1 kHz sine has 48 samples per period at 48 kHz, so a 512-frame cycle holds more than ten
    // periods and is sure to reach the peak.
    EXPECT_NEAR(a.cycles.back()[0].peak, 0.5f, 1e-3f);
    // Exact equality is meant: both procedures are to be given the same samples, not merely
    // similar ones.
    EXPECT_EQ(a.cycles.back()[0].peak, b.cycles.back()[0].peak);

    std::uint32_t running = 0;
    ASSERT_EQ(HAL::getProperty(mic, {HALSelector::deviceIsRunningSomewhere}, running), HALStatus::noError);
    EXPECT_EQ(running, 1u);
    a.stop();
    b.stop();
    // Taken after both procedures have stopped, so any growth would be a cycle delivered too late.
    const std::size_t before = a.cycles.size();
    VirtualTime::advance(100ms);
    EXPECT_EQ(a.cycles.size(), before);
    ASSERT_EQ(HAL::getProperty(mic, {HALSelector::deviceIsRunningSomewhere}, running), HALStatus::noError);
    // Both had to stop for this: the device counts as running while one of its procedures does.
    EXPECT_EQ(running, 0u);
}

TEST_F(SimulatedIOTest, TappedProgramReachesTheAggregateAndLeavesTheSpeakersWhileTapped) {
    addDevice(inputDevice("mic", 1));
    addDevice(outputDevice("speakers"));
    hardware.setDefaultOutputDevice("speakers");
    hardware.setInputSignal("mic", SimulatedSignal::sine(500, 0.25f));
    const AudioObjectID player = startPlayingProgram(4242, SimulatedSignal::sine(440, 0.5f));

    VirtualTime::advance(200ms);
    // The level is an RMS value: 0.5 / sqrt(2), about 0.354, for a sine of amplitude 0.5. The last
    // 4800 frames are 100 ms at 48 kHz, which hold 44 full periods of 440 Hz.
    EXPECT_NEAR(hardware.outputLevel("speakers", 0, 4800), 0.5f / std::sqrt(2.0f), 0.01f);

    HAL::ProcessTapDescription description = HAL::ProcessTapDescription::stereoMixdown({player});
    // Muting depends on somebody reading the tap, so the program should fall silent with the
    // capture running and not through the tap's mere existence.
    description.muteBehavior = HAL::TapMuteBehavior::mutedWhenTapped;
    const std::string tap = makeTap(description);
    // The sub-device's stream comes before the tap's, so the microphone is stream 0 and the
    // program stream 1 below.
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
    // Measures the second half of the 200 ms, which leaves the moment of muting outside the
    // window.
    EXPECT_LT(hardware.outputLevel("speakers", 0, 4800), 1e-6f);

    // Once nobody reads the tap, the program is heard again.
    capture.stop();
    VirtualTime::advance(200ms);
    // The window again covers the last 100 ms, well after the stop, so the level must be fully
    // back and not just rising.
    EXPECT_NEAR(hardware.outputLevel("speakers", 0, 4800), 0.5f / std::sqrt(2.0f), 0.01f);
}

TEST_F(SimulatedIOTest, AggregateOutputIsSplitToSubDevicesAndDriverDevicesLoopBack) {
    addDevice(outputDevice("left-box", 2));
    hardware.installDriver("1.0", PlistValue(PlistDictionary{
                                      {"devices", PlistArray{PlistDictionary{{"uid", "FW-A"}, {"name", "Patch"}}}}}));
    // The clock is the driver's own device and stands last in the list, while the output streams
    // still follow the list's order.
    const AudioObjectID aggregate = makeAggregate(
        {{"uid", "agg-out"}, {"name", "Out"}, {"master", "Ferrowave16ch_UID"},
         {"subdevices", subdevices({"left-box", "FW-A", "Ferrowave16ch_UID"})}});
    std::vector<std::uint32_t> outputs;
    StreamConfiguration config;
    ASSERT_EQ(HAL::getProperty(aggregate, {HALSelector::streamConfiguration, HALScope::output}, config),
              HALStatus::noError);
    // The stereo box first, then 16 channels each for the patch device and the clock device.
    EXPECT_THAT(config.channelsPerStream, ElementsAre(2u, 16u, 16u));

    RecordingProc player;
    // A constant of 0.125 is exact in binary and its RMS equals its value, so the checks can be
    // tight.
    player.playValue = 0.125f;
    player.create(aggregate);
    player.start();
    RecordingProc listener;  // another program recording the patch's virtual device
    // Opens the patch device directly and not through the aggregate. What the aggregate plays to
    // FW-A has to come back as that device's input.
    listener.create(*hardware.deviceID("FW-A"));
    listener.start();
    VirtualTime::advance(100ms);

    // Channel 1 is the box's right channel; RecordingProc writes the constant to every channel.
    EXPECT_NEAR(hardware.outputLevel("left-box", 1, 2400), 0.125f, 1e-6f);
    ASSERT_FALSE(listener.cycles.empty());
    EXPECT_NEAR(listener.cycles.back()[0].peak, 0.125f, 1e-6f);
}

TEST_F(SimulatedIOTest, RemovingTheDriverLeavesAggregatesRunningOnWhatRemains) {
    addDevice(inputDevice("mic", 1));
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    hardware.installDriver(
        "1.0", PlistValue(PlistDictionary{
                   {"devices", PlistArray{PlistDictionary{{"uid", "FW-A"}, {"name", "Patch"}}}}}));
    const AudioObjectID aggregate =
        makeAggregate({{"uid", "agg-bridge"},
                       {"name", "Bridge"},
                       {"master", "Ferrowave16ch_UID"},
                       {"subdevices", subdevices({"mic", "FW-A", "Ferrowave16ch_UID"})}});
    RecordingProc capture;
    capture.create(aggregate);
    capture.start();
    VirtualTime::advance(50ms);
    // Microphone, patch device and clock device each bring one input stream while the driver is
    // there.
    ASSERT_EQ(capture.cycles.back().size(), 3u);

    // Takes away two sub-devices at once, one of them the aggregate's clock, while a procedure is
    // running on it.
    hardware.removeDriver();
    EXPECT_FALSE(hardware.deviceID("FW-A"));
    EXPECT_FALSE(hardware.deviceID("Ferrowave16ch_UID"));
    // The aggregate isn't the driver's, so it stays and keeps its object id.
    EXPECT_EQ(hardware.deviceID("agg-bridge"), aggregate);
    StreamConfiguration config;
    ASSERT_EQ(HAL::getProperty(aggregate, {HALSelector::streamConfiguration, HALScope::input}, config),
              HALStatus::noError);
    EXPECT_THAT(config.channelsPerStream, ElementsAre(1u));

    // The aggregate goes on with the microphone alone, and its owner can still destroy it.
    const std::size_t before = capture.cycles.size();
    VirtualTime::advance(50ms);
    // More cycles must come even though the device named as master no longer exists.
    ASSERT_GT(capture.cycles.size(), before);
    ASSERT_EQ(capture.cycles.back().size(), 1u);
    // The surviving stream moves to slot 0 and must carry the real signal, not just empty cycles.
    EXPECT_NEAR(capture.cycles.back()[0].peak, 0.5f, 1e-3f);
    capture.stop();
    EXPECT_EQ(HAL::destroyAggregateDevice(aggregate), HALStatus::noError);
    EXPECT_EQ(hardware.counters().aggregatesDestroyed, 1);
}

// What a run of samples sounds like: its frequency (from the zero crossings), level and largest jump.
struct Tone {
    double frequency;
    float rms;
    // A smooth sine of amplitude A and frequency f moves at most about 2 * pi * f * A / rate
    // between samples. Gaps and repeated blocks break that limit even where frequency and level
    // still look right.
    float largestStep;
};

// A sine crosses zero twice per period, so 2000 crossings in one second mean 1000 Hz. The run
// mustn't be empty, because its length is a divisor. Over one second, a crossing missed at the
// edge shifts the result by only 0.5 Hz, well within the callers' tolerance of 2.
Tone listen(const std::vector<float>& samples, double sampleRate) {
    int crossings = 0;
    double sum = 0;
    float largestStep = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        // Zero counts as positive, so a run such as -0.1, 0, 0.1 gives one crossing and not two.
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
        largestStep = std::max(largestStep, std::fabs(samples[i] - samples[i - 1]));
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    const double seconds = static_cast<double>(samples.size()) / sampleRate;
    return {crossings / (2 * seconds),
            static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size()))), largestStep};
}

TEST_F(SimulatedIOTest, SubDevicesAtAnotherRateAreResampledToTheAggregatesRate) {
    // A 48 kHz clock device, a 44.1 kHz microphone and 44.1 kHz speakers in one aggregate.
    SimulatedDeviceSpec clock = outputDevice("interface");
    // Gives the clock device an input stream too, so the microphone arrives in input buffer 1 and
    // not 0.
    clock.inputStreams = {2};
    addDevice(clock);
    SimulatedDeviceSpec mic = inputDevice("mic-44k", 1);
    mic.sampleRate = 44100;
    addDevice(mic);
    SimulatedDeviceSpec speakers = outputDevice("speakers-44k");
    speakers.sampleRate = 44100;
    addDevice(speakers);
    hardware.setInputSignal("mic-44k", SimulatedSignal::sine(1000, 0.5f));
    const AudioObjectID aggregate =
        makeAggregate({{"uid", "agg-mixed"},
                       {"name", "Gemischt"},
                       {"master", "interface"},
                       {"subdevices", subdevices({"interface", "mic-44k", "speakers-44k"})}});

    // The procedure keeps what the microphone brings and plays a 440 Hz tone on the speakers' left channel.
    std::vector<float> heard;
    AudioDeviceIOProcID proc = 0;
    ASSERT_EQ(HAL::createIOProcIDWithBlock(
                  aggregate,
                  [&](const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp*,
                      AudioBufferList* out, const AudioTimeStamp* outputTime) {
                      // Buffer 0 is the interface in both directions; buffer 1 is the microphone
                      // on input and the speakers on output.
                      const auto* micSamples = static_cast<const float*>(in->buffers[1].data);
                      // The microphone is mono, so samples equal frames. The output of the same
                      // cycle is filled with the same count.
                      const std::uint32_t frames = in->buffers[1].dataByteSize / 4;
                      heard.insert(heard.end(), micSamples, micSamples + frames);
                      auto* left = static_cast<float*>(out->buffers[1].data);
                      // The phase comes from the output time stamp, not from a running counter, so
                      // the tone joins smoothly from cycle to cycle. It is computed at the
                      // aggregate's 48 kHz though the speakers run at 44.1 kHz. The stereo samples
                      // are interleaved, hence the index 2 * i for the left channel.
                      for (std::uint32_t i = 0; i < frames; ++i)
                          left[2 * i] = 0.5f * static_cast<float>(std::sin(
                                                   2 * M_PI * 440 * (outputTime->sampleTime + i) / 48000));
                  },
                  proc),
              HALStatus::noError);
    ASSERT_EQ(HAL::startDevice(aggregate, proc), HALStatus::noError);
    VirtualTime::advance(1500ms);

    // The microphone is heard as it sounds, at the aggregate's rate: no rewinds, no change of pitch.
    ASSERT_GT(heard.size(), 48000u);
    const Tone fromMic = listen({heard.end() - 48000, heard.end()}, 48000);
    // Samples passed on without resampling would be off clearly: 44.1 kHz material read at 48 kHz
    // turns 1000 Hz into about 1088 Hz.
    EXPECT_NEAR(fromMic.frequency, 1000, 2);
    EXPECT_NEAR(fromMic.rms, 0.5f / std::sqrt(2.0f), 0.01f);
    EXPECT_LT(fromMic.largestStep, 0.07f);  // a 1 kHz sine of 0.5 moves at most 0.065 per frame at 48 kHz

    // The speakers play the tone once, at their own rate: no overlaps, no doubled level.
    const Tone onSpeakers = listen(hardware.recentOutput("speakers-44k", 0, 44100), 44100);
    EXPECT_NEAR(onSpeakers.frequency, 440, 2);
    EXPECT_NEAR(onSpeakers.rms, 0.5f / std::sqrt(2.0f), 0.01f);
    EXPECT_LT(onSpeakers.largestStep, 0.035f);  // 440 Hz at 44.1 kHz: at most 0.031
}

TEST_F(SimulatedIOTest, AnAggregateAtAnotherRateFeedsTheDriversDeviceWithoutGaps) {
    SimulatedDeviceSpec mic = inputDevice("mic-44k", 1);
    mic.sampleRate = 44100;
    addDevice(mic);
    hardware.installDriver(
        "1.0", PlistValue(PlistDictionary{
                   {"devices", PlistArray{PlistDictionary{{"uid", "FW-A"}, {"name", "Patch"}}}}}));
    // The reverse of the test above: the clock is the 44.1 kHz microphone, so the aggregate's
    // output has to be converted up to the driver's 48 kHz.
    const AudioObjectID aggregate = makeAggregate({{"uid", "agg-44k"},
                                                   {"name", "Patch"},
                                                   {"master", "mic-44k"},
                                                   {"subdevices", subdevices({"mic-44k", "FW-A"})}});
    AudioDeviceIOProcID player = 0;
    ASSERT_EQ(HAL::createIOProcIDWithBlock(
                  aggregate,
                  [](const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                     AudioBufferList* out, const AudioTimeStamp* outputTime) {
                      auto* samples = static_cast<float*>(out->buffers[0].data);  // FW-A's 16 channels
                      // 4 bytes per sample times 16 channels. The tone goes to the first channel
                      // of each frame, and the phase again follows the output time stamp.
                      const std::uint32_t frames = out->buffers[0].dataByteSize / (4 * 16);
                      for (std::uint32_t i = 0; i < frames; ++i)
                          samples[16 * i] =
                              0.5f * static_cast<float>(
                                         std::sin(2 * M_PI * 440 * (outputTime->sampleTime + i) / 44100));
                  },
                  player),
              HALStatus::noError);
    ASSERT_EQ(HAL::startDevice(aggregate, player), HALStatus::noError);
    // Another program records the patch's virtual device at its own 48 kHz.
    std::vector<float> recorded;
    AudioDeviceIOProcID recorder = 0;
    // This procedure runs on the driver's device itself, in cycles of its own at another rate than
    // the aggregate's, so the two don't line up block for block.
    ASSERT_EQ(HAL::createIOProcIDWithBlock(
                  *hardware.deviceID("FW-A"),
                  [&](const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp*,
                      AudioBufferList*, const AudioTimeStamp*) {
                      const auto* samples = static_cast<const float*>(in->buffers[0].data);
                      // 64 bytes are one frame of 16 floats; channel 0, where the tone was
                      // written, is the one kept.
                      for (std::uint32_t i = 0; i < in->buffers[0].dataByteSize / 64; ++i)
                          recorded.push_back(samples[16 * i]);
                  },
                  recorder),
              HALStatus::noError);
    ASSERT_EQ(HAL::startDevice(*hardware.deviceID("FW-A"), recorder), HALStatus::noError);
    VirtualTime::advance(1500ms);

    ASSERT_GT(recorded.size(), 48000u);
    // Takes the last second, by which time the loopback has been filled from the resampled output.
    // Its start may well hold silence.
    const Tone tone = listen({recorded.end() - 48000, recorded.end()}, 48000);
    EXPECT_NEAR(tone.frequency, 440, 2);
    EXPECT_NEAR(tone.rms, 0.5f / std::sqrt(2.0f), 0.01f);
    EXPECT_LT(tone.largestStep, 0.035f);  // 440 Hz at 48 kHz: at most 0.029; a gap would jump
}

TEST_F(SimulatedIOTest, SpeakerLatencyIsOneBufferAfterTheInput) {
    addDevice(inputDevice("mic", 1));
    addDevice(outputDevice("speakers"));
    // The impulse lies in frame 4800 of the shared clock; the aggregate passes input to output.
    hardware.setInputSignal("mic", SimulatedSignal::impulse(4800));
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
                      // Copies the mono input to the left channel of the interleaved stereo
                      // output, so just channel 0 is examined below.
                      for (std::uint32_t i = 0; i < frames; ++i) left[2 * i] = mic[i];
                  },
                  proc),
              HALStatus::noError);
    ASSERT_EQ(HAL::startDevice(aggregate, proc), HALStatus::noError);
    VirtualTime::advance(300ms);
    // Frame 4800 lies 192 frames into the cycle that covers 4608 to 5119. Its output is played one
    // 512-frame buffer later, in 5120 to 5631, again 192 frames in: 5312.
    EXPECT_EQ(hardware.firstSoundFrame("speakers", 0), 4800 + 512);
}

TEST_F(SimulatedIOTest, IOBlocksRunWhileOtherThreadsUseTheHardwareLayer) {
    const AudioObjectID mic = addDevice(inputDevice("mic", 1));
    // These locals are shared by the block and the helper thread through references, so the thread
    // has to be joined before they go out of scope.
    std::thread other;
    std::promise<OSStatus> status;
    bool otherThreadGotThrough = false;
    AudioDeviceIOProcID proc = 0;
    ASSERT_EQ(HAL::createIOProcIDWithBlock(
                  mic,
                  [&](const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*,
                      const AudioTimeStamp*) {
                      // Only the first cycle starts the thread; later ones find it joinable and
                      // leave. A second round would also fail, as a promise can be set just once.
                      if (other.joinable()) return;
                      other = std::thread([&] {
                          std::uint32_t frames = 0;
                          status.set_value(HAL::getProperty(mic, {HALSelector::bufferFrameSize}, frames));
                      });
                      // Bounded, so that a hardware layer holding its lock here fails instead of hanging.
                      auto done = status.get_future();
                      // The two seconds are real time, not virtual. The result is fetched only
                      // once it is ready, because get() would block without a limit.
                      otherThreadGotThrough =
                          done.wait_for(2s) == std::future_status::ready && done.get() == HALStatus::noError;
                  },
                  proc),
              HALStatus::noError);
    ASSERT_EQ(HAL::startDevice(mic, proc), HALStatus::noError);
    VirtualTime::advance(20ms);
    // The join stands outside the block, after the cycles are over, so even a helper that was held
    // up can finish first. Joining a thread that was never started would throw.
    other.join();
    EXPECT_TRUE(otherThreadGotThrough);
}

TEST_F(SimulatedIOTest, HardwareCallsFromInsideAnIOBlockAreRefusedAndReported) {
    const AudioObjectID mic = addDevice(inputDevice("mic", 1));
    const AudioObjectID speakers = addDevice(outputDevice("speakers"));
    // Created here, outside any I/O block, so the start and stop calls below have a valid
    // procedure and can be refused only because of where they are made.
    RecordingProc other;
    other.create(speakers);

    struct Call {
        const char* name;
        std::function<OSStatus()> call;
    };
    // Declared before the calls, which capture it by reference: it is still 0 while the list is
    // built and has its real value when they run.
    AudioDeviceIOProcID proc = 0;
    // hasProperty returns a bool and no status, so its false is translated into illegalOperation
    // to fit the common comparison. The names must match the functions, as they are compared with
    // the hardware's report.
    const std::vector<Call> calls{
        {"hasProperty",
         [&] { return HAL::hasProperty(mic, {HALSelector::name}) ? 0 : HALStatus::illegalOperation; }},
        {"getPropertyData",
         [&] {
             PropertyValue value;
             return HAL::getPropertyData(mic, {HALSelector::name}, value);
         }},
        {"setPropertyData",
         [&] { return HAL::setPropertyData(mic, {HALSelector::bufferFrameSize}, std::uint32_t{64}); }},
        {"addPropertyListener",
         [&] {
             return HAL::addPropertyListener(mic, {HALSelector::name}, DispatchQueue::main(),
                                             HAL::makePropertyListener([](auto) {}));
         }},
        {"startDevice", [&] { return HAL::startDevice(speakers, other.id); }},
        {"stopDevice", [&] { return HAL::stopDevice(speakers, other.id); }},
        {"destroyIOProcID", [&] { return HAL::destroyIOProcID(mic, proc); }},
        {"createAggregateDevice",
         [&] {
             AudioObjectID id = 0;
             return HAL::createAggregateDevice({{"uid", "agg"}}, id);
         }},
        {"createProcessTap",
         [&] {
             AudioObjectID id = 0;
             return HAL::createProcessTap(HAL::ProcessTapDescription::stereoGlobalTap({}), id);
         }},
    };
    std::vector<OSStatus> statuses;
    // Starts with a value other than noError, so a block that never ran can't pass as a successful
    // stop.
    OSStatus ownStop = -1;
    int cycles = 0;
    ASSERT_EQ(HAL::createIOProcIDWithBlock(
                  mic,
                  [&](const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*,
                      const AudioTimeStamp*) {
                      // Counts further cycles but repeats nothing, so the count can prove that the
                      // procedure's own stop took effect.
                      if (++cycles > 1) return;
                      for (const Call& c : calls) statuses.push_back(c.call());
                      // A procedure may stop its own device; the stop takes effect after the cycle.
                      ownStop = HAL::stopDevice(mic, proc);
                  },
                  proc),
              HALStatus::noError);
    ASSERT_EQ(HAL::startDevice(mic, proc), HALStatus::noError);
    VirtualTime::advance(100ms);

    EXPECT_EQ(statuses, std::vector<OSStatus>(calls.size(), HALStatus::illegalOperation));
    std::vector<std::string> names;
    for (const Call& c : calls) names.push_back(std::string("HAL::") + c.name);
    // The report keeps the calls in the order made. It holds one stopDevice, the one aimed at the
    // speakers; the procedure's stop of its own device is allowed and not listed.
    EXPECT_EQ(hardware.callsFromIOBlocks(), names);
    EXPECT_EQ(ownStop, HALStatus::noError);
    // At 512 frames and 48 kHz, 100 ms have room for 9 cycles, so a single one means the stop
    // worked.
    EXPECT_EQ(cycles, 1);
    // Nothing the refused calls asked for happened.
    EXPECT_TRUE(other.cycles.empty());
    EXPECT_FALSE(hardware.deviceID("agg"));
    EXPECT_EQ(hardware.counters().tapsCreated, 0);
    std::uint32_t frames = 0;
    ASSERT_EQ(HAL::getProperty(mic, {HALSelector::bufferFrameSize}, frames), HALStatus::noError);
    // The refused write asked for 64 frames; the buffer size must still be what it was.
    EXPECT_EQ(frames, 512u);
    EXPECT_EQ(HAL::startDevice(mic, proc), HALStatus::noError);  // not destroyed

    // The shared fixture fails a test that leaves such calls behind.
    EXPECT_NONFATAL_FAILURE(expectNoCallsFromIOBlocks(), "HAL::getPropertyData");
    hardware.clearCallsFromIOBlocks();
}

TEST_F(SimulatedIOTest, CreationFailuresAreInjectedOnce) {
    // Status 0 makes the creation report success and still deliver no object, so callers must
    // check the id as well as the status.
    hardware.failNextAggregateCreation(0);
    // Starts at 99 to show that the call overwrites the id with the unknown object.
    AudioObjectID id = 99;
    EXPECT_EQ(HAL::createAggregateDevice({{"uid", "x"}}, id), HALStatus::noError);
    EXPECT_EQ(id, kAudioObjectUnknown);
    // Uses the same uid again: the failure was used up by the first call and didn't reserve the
    // uid.
    EXPECT_EQ(HAL::createAggregateDevice({{"uid", "x"}}, id), HALStatus::noError);
    EXPECT_NE(id, kAudioObjectUnknown);
    EXPECT_EQ(HAL::createAggregateDevice({{"uid", "x"}}, id), HALStatus::illegalOperation);  // uid taken

    // Here the failure is an ordinary error status, and it is set separately from the one for
    // aggregates.
    hardware.failNextProcessTapCreation(HALStatus::unspecified);
    AudioObjectID tap = 0;
    EXPECT_EQ(HAL::createProcessTap(HAL::ProcessTapDescription::stereoGlobalTap({}), tap), HALStatus::unspecified);
}

}  // namespace
}  // namespace fw
