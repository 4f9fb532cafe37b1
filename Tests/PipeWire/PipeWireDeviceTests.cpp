// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "CoreAudio/AudioBackendChoice.hpp"
#include "CoreAudio/HAL.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "FerrowaveCore/Devices/HardwareWatchers.hpp"
#include "Foundation/LogBackend.hpp"
#include "PipeWire/PipeWireTest.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using test::kMicrophone;
using test::kSpeakersA;
using test::kSpeakersB;

// Runs the device layer against a live PipeWire session and checks both directions: what the
// session reports must appear in the device API, and what the API sets must show up in the
// session's own tools. The tests change the session from outside with `pw-cli`, `pw-metadata` and
// `wpctl`, then poll with `waitUntil`, because such changes arrive asynchronously. Watchers,
// property listeners and a log sink count or collect what arrives on the way. Nodes are addressed
// by uid in the API, while the command line tools need the daemon's id, which `nodeID` looks up.
class PipeWireDevices : public test::PipeWireTest {};

TEST_F(PipeWireDevices, TheSessionsNodesAreDevicesWithTheirProperties) {
    const auto speakers = device(kSpeakersA);
    const auto microphone = device(kMicrophone);
    // Both optionals are dereferenced below, so a missing node has to end the test here.
    ASSERT_TRUE(speakers && microphone);
    EXPECT_EQ(speakers->name, "Test Speakers A");
    EXPECT_EQ(speakers->outputChannels, 2);
    EXPECT_EQ(speakers->inputChannels, 0);
    EXPECT_EQ(speakers->sampleRate, 48000);
    EXPECT_EQ(speakers->transportType, HALTransport::virtualDevice);
    EXPECT_EQ(microphone->name, "Test Microphone");
    EXPECT_EQ(microphone->inputChannels, 2);
    EXPECT_EQ(microphone->outputChannels, 0);
    // One stream of two channels; two mono streams would give the same `outputChannels` but a list
    // of two entries.
    EXPECT_THAT(AudioDeviceLister::streamChannels(speakers->id, HALScope::output), ElementsAre(2));
    EXPECT_EQ(AudioDeviceLister::defaultOutputUID(), kSpeakersA);
    EXPECT_EQ(AudioDeviceLister::defaultInputUID(), kMicrophone);
    EXPECT_THAT(DeviceSampleRate::available(speakers->id), ElementsAre(48000.0));
    EXPECT_TRUE(DeviceBufferSize::get(speakers->id).has_value());
    // The drivers and nodes of the daemon that are no audio devices are not listed.
    for (const auto& d : AudioDeviceLister::allDevices()) EXPECT_NE(d.uid, "Dummy-Driver");
    // One device is found by its uid alone, as the list has it.
    EXPECT_EQ(AudioDeviceLister::device(kSpeakersA), speakers);
    EXPECT_EQ(AudioDeviceLister::deviceID("Dummy-Driver"), std::nullopt);
}

TEST_F(PipeWireDevices, TheProgramChoosesPipeWireWhenItsDaemonAnswers) {
    // No request at all and an explicit "pipewire" must lead to the same back end, without a
    // warning.
    for (const auto requested : {std::optional<std::string_view>{}, std::optional<std::string_view>{"pipewire"}}) {
        const AudioBackendChoice choice = chooseAudioBackend(requested);
        EXPECT_EQ(choice.kind, AudioBackendChoice::Kind::pipeWire);
        EXPECT_FALSE(choice.isWarning);
        EXPECT_EQ(choice.message, "Audio: PipeWire");
        EXPECT_FALSE(AudioBackends::isSimulated());
        EXPECT_TRUE(device(kSpeakersA).has_value());
    }
}

TEST_F(PipeWireDevices, DevicesComingGoingAndANewDefaultReachTheWatchers) {
    std::atomic<int> changes{0};
    std::atomic<int> defaultChanges{0};
    // The flag tells a changed default output from a mere change of the list, so the two counters
    // can be awaited separately.
    AudioDeviceListWatcher watcher([&](bool defaultOutputChanged) {
        ++changes;
        if (defaultOutputChanged) ++defaultChanges;
    });

    // `node.name` becomes the device's uid, `node.description` its name, and the two positions FL
    // and FR its two output channels. With `object.linger` the node outlives the `pw-cli` process
    // that made it, so it stays until it is destroyed explicitly.
    test::run("pw-cli create-node adapter '{ factory.name = support.null-audio-sink node.name = ferrowave-test-plugged "
              "node.description = \"Plugged\" media.class = Audio/Sink audio.position = [ FL FR ] object.linger = true "
              "session.suspend-timeout-seconds = 0 }'");
    // The list and the watcher's call are awaited together, since one may be seen a moment before
    // the other.
    ASSERT_TRUE(waitUntil([&] { return device("ferrowave-test-plugged").has_value() && changes.load() >= 1; }));
    EXPECT_EQ(device("ferrowave-test-plugged")->outputChannels, 2);

    // The session manager makes the choice the default; on a loaded machine it takes its time.
    test::run("pw-metadata -n default 0 default.configured.audio.sink '{\"name\":\"ferrowave-test-plugged\"}' Spa:String:JSON");
    EXPECT_TRUE(waitUntil([&] { return AudioDeviceLister::defaultOutputUID() == "ferrowave-test-plugged"; }, 15s));
    EXPECT_TRUE(waitUntil([&] { return defaultChanges.load() >= 1; }));

    // Plugging in and the new default have already raised the counter, so only a rise above this
    // value can show that the removal was reported.
    const int before = changes;
    test::run("pw-cli destroy " + nodeID("ferrowave-test-plugged"));
    ASSERT_TRUE(waitUntil([&] { return !device("ferrowave-test-plugged").has_value(); }));
    EXPECT_TRUE(waitUntil([&] { return changes.load() > before; }));
    // The session manager moves the default to what is left.
    EXPECT_TRUE(waitUntil([&] { return AudioDeviceLister::defaultOutputUID() != "ferrowave-test-plugged"; }, 15s));
    test::run("pw-metadata -n default 0 default.configured.audio.sink");
}

TEST_F(PipeWireDevices, ADeviceRemovedAndTheDaemonLostAndBackAreLoggedByName) {
    std::mutex mutex;
    std::vector<std::string> lines;
    LogBackend::setSink([&](std::string_view, std::string_view category, LogBackend::Type, std::string_view message) {
        const std::lock_guard lock(mutex);
        // Category and message are joined by a space, which is why the texts searched for below
        // begin with "hw ".
        lines.push_back(std::string(category) + " " + std::string(message));
    });
    // Lines are kept from the start of the test, so a message logged before its wait begins is
    // still found.
    const auto logged = [&](const std::string& text) {
        const std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    test::run("pw-cli create-node adapter '{ factory.name = support.null-audio-sink node.name = ferrowave-test-plugged "
              "node.description = \"Plugged\" media.class = Audio/Sink audio.position = [ FL FR ] object.linger = true "
              "session.suspend-timeout-seconds = 0 }'");
    ASSERT_TRUE(waitUntil([&] { return device("ferrowave-test-plugged").has_value(); }));
    test::run("pw-cli destroy " + nodeID("ferrowave-test-plugged"));
    // The message carries the description as well as the uid, although the node is already gone
    // when it is written.
    EXPECT_TRUE(waitUntil([&] { return logged("hw Gerät entfernt: \"Plugged\" (ferrowave-test-plugged)"); }));

    ASSERT_TRUE(restartDaemon());
    EXPECT_TRUE(waitUntil([&] { return logged("hw PipeWire-Daemon verloren"); }, 10s));
    EXPECT_TRUE(waitUntil([&] { return logged("hw PipeWire-Daemon wieder verbunden"); }, 15s));
    EXPECT_TRUE(waitUntil([&] { return device(kSpeakersA).has_value(); }, 15s));
    LogBackend::setSink({});
}

TEST_F(PipeWireDevices, DefaultsAreSetAsTheDesktopsSoundSettingsDo) {
    ASSERT_TRUE(AudioDeviceLister::setDefaultOutput(kSpeakersB));
    // Read without waiting: our own view must show the new default at once, while the daemon's
    // metadata is polled for it below.
    EXPECT_EQ(AudioDeviceLister::defaultOutputUID(), kSpeakersB);
    EXPECT_TRUE(waitUntil([] {
        return test::run("pw-metadata -n default 0 default.audio.sink").find(kSpeakersB) != std::string::npos;
    }));
    // An output cannot be the default input, and a device that does not exist cannot be a default.
    EXPECT_FALSE(AudioDeviceLister::setDefaultInput(kSpeakersB));
    EXPECT_FALSE(AudioDeviceLister::setDefaultOutput("no-such-device"));
    // The refused calls must leave the earlier default input in place.
    EXPECT_EQ(AudioDeviceLister::defaultInputUID(), kMicrophone);
}

TEST_F(PipeWireDevices, VolumeAndMuteGoBothWaysInTheMixersScale) {
    const auto speakers = device(kSpeakersA);
    ASSERT_TRUE(speakers);
    const std::string id = nodeID(kSpeakersA);
    std::atomic<int> volumeCalls{0};
    std::atomic<int> muteCalls{0};
    // The listeners are kept in variables because the same objects are handed over again for their
    // removal at the end.
    const auto onVolume = HAL::makePropertyListener([&](auto) { ++volumeCalls; });
    const auto onMute = HAL::makePropertyListener([&](auto) { ++muteCalls; });
    const AudioObjectPropertyAddress volume{HALSelector::volumeScalar, HALScope::output, HALElement::main};
    const AudioObjectPropertyAddress mute{HALSelector::mute, HALScope::output, HALElement::main};
    ASSERT_EQ(HAL::addPropertyListener(speakers->id, volume, DispatchQueue::main(), onVolume), HALStatus::noError);
    ASSERT_EQ(HAL::addPropertyListener(speakers->id, mute, DispatchQueue::main(), onMute), HALStatus::noError);

    // Ours, as the desktop's mixer shows it.
    ASSERT_TRUE(DeviceVolume::set(speakers->id, 0.5f, HALScope::output));
    EXPECT_TRUE(waitUntil([&] { return test::run("wpctl get-volume " + id).find("0.50") != std::string::npos; }));
    ASSERT_TRUE(DeviceMute::set(speakers->id, true, HALScope::output));
    EXPECT_TRUE(waitUntil([&] { return test::run("wpctl get-volume " + id).find("MUTED") != std::string::npos; }));

    // Another program's, heard by the listeners.
    volumeCalls = muteCalls = 0;
    test::run("wpctl set-volume " + id + " 0.3");
    test::run("wpctl set-mute " + id + " 0");
    // The two changes may reach us as separate updates: the listeners may be told of the first alone.
    const auto arrived = [&] {
        return volumeCalls.load() > 0 && muteCalls.load() > 0 &&
               DeviceMute::get(speakers->id, HALScope::output) == false &&
               std::abs(DeviceVolume::get(speakers->id, HALScope::output).value_or(-1) - 0.3f) <= 0.005f;
    };
    EXPECT_TRUE(waitUntil(arrived));
    // Repeats the awaited conditions one by one, so that a timeout also shows which value was off.
    EXPECT_NEAR(DeviceVolume::get(speakers->id, HALScope::output).value_or(-1), 0.3f, 0.005f);
    EXPECT_EQ(DeviceMute::get(speakers->id, HALScope::output), false);

    // A balance set elsewhere survives a new master volume.
    test::run("pw-cli set-param " + id + " Props '{ channelVolumes = [ 0.125 0.015625 ] }'");
    // The daemon's channel volumes are linear and the mixer's scale is their cube root: 0.125
    // reads as 0.5 and 0.015625 as 0.25. The master shows the louder channel, hence 0.5 and not
    // the mean of 0.375.
    ASSERT_TRUE(waitUntil([&] { return DeviceVolume::get(speakers->id, HALScope::output) == 0.5f; }));
    // Raising the master from 0.5 to 1.0 doubles both channels on the mixer's scale: 0.5 becomes
    // 1.0 and 0.25 becomes 0.5, so their ratio of two to one is kept.
    ASSERT_TRUE(DeviceVolume::set(speakers->id, 1.0f, HALScope::output));
    std::vector<float> channels;
    // Elements 1 and 2 are the single channels, left and right, beside the main element used
    // above.
    for (std::uint32_t element : {1u, 2u}) {
        // Starts at 0, so a read that delivers nothing fails the comparisons below.
        float value = 0;
        HAL::getProperty(speakers->id, {HALSelector::volumeScalar, HALScope::output, element}, value);
        channels.push_back(value);
    }
    EXPECT_NEAR(channels[0], 1.0f, 1e-5f);
    EXPECT_NEAR(channels[1], 0.5f, 1e-5f);

    HAL::removePropertyListener(speakers->id, volume, DispatchQueue::main(), onVolume);
    HAL::removePropertyListener(speakers->id, mute, DispatchQueue::main(), onMute);
}

}  // namespace
}  // namespace fw
