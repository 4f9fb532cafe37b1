// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "CoreAudio/HAL.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;

// Checks device listing, default device selection and the per-device controls against simulated
// hardware. A test describes a device in a SimulatedDeviceSpec, adds it to get its object ID, and
// then calls the static functions with that ID or the UID. Results are judged by the return value
// and by the log of property writes, which shows that refused calls left the hardware alone. The
// log grows until it is cleared, so several tests clear it between steps.
class AudioDeviceTest : public test::SimulatedHardwareTest {
protected:
    // The volume elements the program wrote, in order.
    std::vector<std::uint32_t> writtenVolumeElements() const {
        std::vector<std::uint32_t> elements;
        // Filters by selector only, so writes to either scope are collected and writes to other
        // properties are ignored.
        for (const auto& w : hardware.writes())
            if (w.address.selector == HALSelector::volumeScalar) elements.push_back(w.address.element);
        return elements;
    }
};

// A device needs a readable UID and name to be listed, while a missing sample rate or transport
// only becomes 0. Four devices are added and two remain, in the order they were added.
TEST_F(AudioDeviceTest, ListsDevicesInOrderFindsOneByUidAndSkipsThoseWithoutUidOrName) {
    SimulatedDeviceSpec headset = outputDevice("headset");
    headset.inputStreams = {1};
    // Two stereo streams: the listing adds them up to 4 output channels, while streamChannels
    // keeps them apart as 2 and 2.
    headset.outputStreams = {2, 2};
    headset.transport = HALTransport::usb;
    const AudioObjectID a = addDevice(headset);
    const AudioObjectID noUID = addDevice(outputDevice("no-uid"));
    const AudioObjectID noName = addDevice(outputDevice("no-name"));
    const AudioObjectID noRate = addDevice(inputDevice("no-rate"));
    // Faults are addressed by object ID, so the devices have to be added first.
    hardware.injectFault(noUID, {HALSelector::deviceUID}, {.readStatus = HALStatus::unspecified});
    hardware.injectFault(noName, {HALSelector::name}, {.readStatus = HALStatus::unspecified});
    hardware.injectFault(noRate, {HALSelector::nominalSampleRate}, {.readStatus = HALStatus::unspecified});
    hardware.injectFault(noRate, {HALSelector::transportType}, {.missing = true});

    const auto devices = AudioDeviceLister::allDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0], (AudioDevice{a, "headset", "headset", 1, 4, 48000, HALTransport::usb}));
    EXPECT_EQ(devices[1], (AudioDevice{noRate, "no-rate", "no-rate", 1, 0, 0, 0}));
    EXPECT_THAT(AudioDeviceLister::streamChannels(a, HALScope::output), ElementsAre(2, 2));
    // An ID that belongs to no device gives an empty list instead of an error.
    EXPECT_THAT(AudioDeviceLister::streamChannels(999, HALScope::output), IsEmpty());

    EXPECT_EQ(AudioDeviceLister::device("no-rate"), devices[1]);
    EXPECT_EQ(AudioDeviceLister::device("no-name"), std::nullopt);
    EXPECT_EQ(AudioDeviceLister::device("unplugged"), std::nullopt);
    // The lookup of the bare ID does not need the name, so it finds the device that the full
    // lookup above leaves out.
    EXPECT_EQ(AudioDeviceLister::deviceID("no-name"), noName);
    EXPECT_EQ(AudioDeviceLister::deviceID("unplugged"), std::nullopt);
}

// The kinds are worked out from the current field values when asked: changing transportType on the
// same object changes the answers. Bluetooth LE counts as Bluetooth, and the group is recognised
// while its transport is Bluetooth, so it does not depend on a virtual transport.
TEST_F(AudioDeviceTest, DerivedKindsFollowTransportAndUid) {
    AudioDevice d{1, "design.kelvane.ferrowave.group.X", "Gruppe", 0, 2, 48000, HALTransport::bluetoothLE};
    EXPECT_TRUE(d.isBluetooth());
    EXPECT_TRUE(d.isOutputGroup());
    EXPECT_TRUE(d.isOutput());
    EXPECT_FALSE(d.isInput());
    d.transportType = HALTransport::virtualDevice;
    EXPECT_TRUE(d.isVirtual());
    EXPECT_FALSE(d.isBluetooth());
}

TEST_F(AudioDeviceTest, DefaultsAreReadAndOnlyCapableDevicesBecomeDefault) {
    addDevice(inputDevice("mic"));
    addDevice(outputDevice("speakers"));
    // Adding devices to the simulation does not choose a default, so there is none yet.
    EXPECT_EQ(AudioDeviceLister::defaultOutputUID(), std::nullopt);

    EXPECT_FALSE(AudioDeviceLister::setDefaultOutput("mic"));
    EXPECT_FALSE(AudioDeviceLister::setDefaultOutput("missing"));
    // Both refusals happen before a property write: one device has no output channels, the other
    // does not exist. This has to be checked before the successful calls below add to the log.
    EXPECT_TRUE(hardware.writes().empty());
    EXPECT_TRUE(AudioDeviceLister::setDefaultOutput("speakers"));
    EXPECT_TRUE(AudioDeviceLister::setDefaultInput("mic"));
    EXPECT_EQ(AudioDeviceLister::defaultOutputUID(), "speakers");
    EXPECT_EQ(AudioDeviceLister::defaultInputUID(), "mic");
}

// A settable master on element 0 takes precedence over the channel elements 1 and 2, although
// these are settable too. Reading gives 0.4 rather than an average with 0.9, and the device does
// not count as splittable.
TEST_F(AudioDeviceTest, MasterVolumeIsUsedAloneWhenSettable) {
    SimulatedDeviceSpec device = outputDevice("master");
    device.outputVolume = SimulatedDeviceSpec::masterVolume(0.4f);
    // Adds the channel controls beside the master entry instead of replacing the map.
    for (auto& [element, control] : SimulatedDeviceSpec::channelVolumes(2, 0.9f)) device.outputVolume[element] = control;
    const AudioObjectID id = addDevice(device);

    EXPECT_EQ(DeviceVolume::get(id, HALScope::output), 0.4f);
    EXPECT_FALSE(DeviceVolume::supportsChannelSplit(id, HALScope::output));
    EXPECT_THAT(DeviceVolume::channelValues(id, HALScope::output), IsEmpty());
    EXPECT_FALSE(DeviceVolume::setChannel(id, 0, 0.1f, HALScope::output));
    EXPECT_TRUE(DeviceVolume::set(id, 0.6f, HALScope::output));
    // The single write to element 0 also shows that the refused setChannel call wrote nothing.
    EXPECT_THAT(writtenVolumeElements(), ElementsAre(0u));
}

// Without a master the volume is the mean of the channels, (0.2 + 0.6) / 2 = 0.4, compared with a
// float tolerance because the sum may round. Setting the overall volume writes the value to both
// channel elements.
TEST_F(AudioDeviceTest, ChannelVolumesAreAveragedWrittenTogetherAndSplitByIndex) {
    SimulatedDeviceSpec device = outputDevice("split");
    device.outputVolume = {{1, {0.2f, true}}, {2, {0.6f, true}}};
    const AudioObjectID id = addDevice(device);

    EXPECT_THAT(DeviceVolume::get(id, HALScope::output), Optional(::testing::FloatEq(0.4f)));
    EXPECT_TRUE(DeviceVolume::supportsChannelSplit(id, HALScope::output));
    EXPECT_THAT(DeviceVolume::channelValues(id, HALScope::output), ElementsAre(0.2f, 0.6f));

    // Channel indexes start at 0 and HAL elements at 1, so index 1 writes element 2. With two
    // channels, 2 and -1 are out of range and are refused without a write.
    EXPECT_TRUE(DeviceVolume::setChannel(id, 1, 0.3f, HALScope::output));
    EXPECT_FALSE(DeviceVolume::setChannel(id, 2, 0.3f, HALScope::output));
    EXPECT_FALSE(DeviceVolume::setChannel(id, -1, 0.3f, HALScope::output));
    EXPECT_THAT(writtenVolumeElements(), ElementsAre(2u));

    hardware.clearWrites();
    EXPECT_TRUE(DeviceVolume::set(id, 0.5f, HALScope::output));
    EXPECT_THAT(writtenVolumeElements(), ElementsAre(1u, 2u));
}

// Values are limited to the range 0 to 1 before they are written: 1.7 becomes 1 and -0.2 becomes
// 0. NaN has no nearest limit, so the call returns false.
TEST_F(AudioDeviceTest, VolumeValuesAreClampedAndNaNIsRefused) {
    SimulatedDeviceSpec device = outputDevice("clamp");
    device.outputVolume = SimulatedDeviceSpec::masterVolume(0.5f);
    const AudioObjectID id = addDevice(device);
    const struct {
        float in;
        float written;
    } cases[] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}};
    for (const auto& c : cases) {
        ASSERT_TRUE(DeviceVolume::set(id, c.in, HALScope::output));
        EXPECT_EQ(std::get<float>(hardware.writes().back().value), c.written) << c.in;
    }
    // The three successful writes above must go, or the log could not show that NaN wrote nothing.
    hardware.clearWrites();
    EXPECT_FALSE(DeviceVolume::set(id, std::nanf(""), HALScope::output));
    EXPECT_TRUE(hardware.writes().empty());
}

TEST_F(AudioDeviceTest, ChannelProbingIsBoundedToOneThroughSixteen) {
    // 24 channels without a master: only elements 1…16 count.
    SimulatedDeviceSpec wide = outputDevice("wide", 24);
    wide.outputVolume = SimulatedDeviceSpec::channelVolumes(24, 0.5f);
    const AudioObjectID wideID = addDevice(wide);
    ASSERT_TRUE(DeviceVolume::set(wideID, 0.3f, HALScope::output));
    EXPECT_EQ(writtenVolumeElements().size(), 16u);
    EXPECT_EQ(writtenVolumeElements().back(), 16u);

    // A device reporting no channels in the scope is probed on element 1.
    SimulatedDeviceSpec none = inputDevice("none");
    // The device has inputs only, yet it carries an output volume on element 1. The input scope
    // has no such control, so support is decided for the scope asked about.
    none.outputVolume = {{1, {0.7f, true}}};
    const AudioObjectID noneID = addDevice(none);
    EXPECT_TRUE(DeviceVolume::isSupported(noneID, HALScope::output));
    EXPECT_EQ(DeviceVolume::get(noneID, HALScope::output), 0.7f);
    EXPECT_FALSE(DeviceVolume::isSupported(noneID, HALScope::input));
}

// A range contributes the standard rates inside it: 44100 to 96000 gives four, while 8000 to 16000
// gives none. Repeated rates are merged and the result is ascending, whatever the order of the
// ranges. No ranges give an empty list.
TEST_F(AudioDeviceTest, AvailableSampleRatesExpandRangesToStandardRates) {
    const struct {
        std::vector<AudioValueRange> ranges;
        std::vector<double> rates;
    } cases[] = {
        {{{44100, 96000}}, {44100, 48000, 88200, 96000}},
        {{{8000, 16000}, {22050, 22050}}, {22050}},
        {{{48000, 48000}, {48000, 48000}, {44100, 44100}}, {44100, 48000}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        SimulatedDeviceSpec device = outputDevice("rates");
        device.sampleRateRanges = c.ranges;
        const AudioObjectID id = addDevice(device);
        EXPECT_EQ(DeviceSampleRate::available(id), c.rates);
        // Frees the UID, which the next case uses again.
        hardware.removeDevice("rates");
    }
}

TEST_F(AudioDeviceTest, SmallControlsReadAndWriteWithNeutralFailures) {
    SimulatedDeviceSpec device = outputDevice("controls");
    device.outputMute = SimulatedControl{0.0f, true};
    // Element 1 is on and settable, element 2 is off and fixed. Play-through still counts as
    // supported and on, and switching it off succeeds although one element cannot be written.
    device.playThru = {{1, {1.0f, true}}, {2, {0.0f, false}}};
    device.transport = HALTransport::bluetooth;
    device.bufferFrameSize = 256;
    const AudioObjectID id = addDevice(device);

    EXPECT_EQ(DeviceMute::get(id, HALScope::output), false);
    EXPECT_TRUE(DeviceMute::set(id, true, HALScope::output));
    EXPECT_EQ(DeviceMute::get(id, HALScope::output), true);
    // This scope has no mute control. Reading gives no value rather than false, so a caller can
    // tell "not muted" from "cannot be muted".
    EXPECT_EQ(DeviceMute::get(id, HALScope::input), std::nullopt);
    EXPECT_FALSE(DeviceMute::set(id, true, HALScope::input));

    EXPECT_TRUE(DevicePlayThru::isSupported(id));
    EXPECT_EQ(DevicePlayThru::get(id), true);
    EXPECT_TRUE(DevicePlayThru::set(id, false));
    EXPECT_EQ(DevicePlayThru::get(id), false);

    EXPECT_TRUE(DeviceTransport::isBluetooth(id));
    EXPECT_TRUE(DeviceSampleRate::isSettable(id));
    EXPECT_TRUE(DeviceSampleRate::set(id, 44100));

    EXPECT_EQ(DeviceBufferSize::get(id), 256);
    EXPECT_TRUE(DeviceBufferSize::set(id, 1024));
    EXPECT_EQ(DeviceBufferSize::get(id), 1024);
    // Changes the value from the hardware side. A buffer of 0 frames is treated as unreadable and
    // gives no value.
    hardware.changeProperty(id, {HALSelector::bufferFrameSize}, std::uint32_t{0});
    EXPECT_EQ(DeviceBufferSize::get(id), std::nullopt);

    EXPECT_FALSE(DeviceRunning::somewhere(id));
    hardware.setRunningElsewhere("controls", true);
    EXPECT_TRUE(DeviceRunning::somewhere(id));
    EXPECT_TRUE(DeviceRunning::somewhere(12345));  // a device that is gone counts as busy
    // Unlike the running check, the transport check answers no for a device that is gone.
    EXPECT_FALSE(DeviceTransport::isBluetooth(12345));
}

}  // namespace
}  // namespace fw
