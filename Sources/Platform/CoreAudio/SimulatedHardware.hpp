// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CoreAudio/CoreAudioTypes.hpp"
#include "CoreAudio/PropertyValue.hpp"

namespace fw {

/// One control of a simulated device (a volume element, a mute, a play-through switch).
struct SimulatedControl {
    float value = 1.0f;
    bool settable = true;
};

/// What a simulated device is made of. The defaults describe a plain 48 kHz built-in device.
struct SimulatedDeviceSpec {
    std::string uid;
    std::string name;
    std::uint32_t transport = HALTransport::builtIn;
    /// Channels of each input (output) stream, in stream order.
    std::vector<std::uint32_t> inputStreams;
    std::vector<std::uint32_t> outputStreams;
    double sampleRate = 48000;
    std::vector<AudioValueRange> sampleRateRanges{{44100, 44100}, {48000, 48000}};
    bool sampleRateSettable = true;
    /// Volume elements per scope: element 0 is the master, 1…n the channels.
    std::map<std::uint32_t, SimulatedControl> inputVolume;
    std::map<std::uint32_t, SimulatedControl> outputVolume;
    std::optional<SimulatedControl> inputMute;
    std::optional<SimulatedControl> outputMute;
    /// Play-through elements (scope 'ptru'): 0, or 1 and 2.
    std::map<std::uint32_t, SimulatedControl> playThru;
    std::uint32_t bufferFrameSize = 512;
    bool bufferFrameSizeSettable = true;

    /// A master volume element.
    static std::map<std::uint32_t, SimulatedControl> masterVolume(float value, bool settable = true);
    /// Volume elements 1…channels without a master.
    static std::map<std::uint32_t, SimulatedControl> channelVolumes(std::uint32_t channels, float value,
                                                                    bool settable = true);
};

/// A property that misbehaves, for tests of what the program does when the hardware layer fails.
struct PropertyFault {
    /// The property does not exist (has-property is false, reads give unknownProperty).
    bool missing = false;
    /// Reads (data and size) fail with this status.
    std::optional<OSStatus> readStatus;
    /// Writes fail with this status.
    std::optional<OSStatus> writeStatus;
    /// The property exists but reports itself not settable.
    bool notSettable = false;
    /// Listener registrations fail with this status.
    std::optional<OSStatus> listenerStatus;
};

/// One property write the program made through the hardware layer.
struct PropertyWrite {
    AudioObjectID object;
    AudioObjectPropertyAddress address;
    PropertyValue value;
};

/// The simulation face of the hardware layer: what tests and the program's start-up use to set up
/// and change the simulated audio hardware, the companion driver and (later) programs playing sound.
/// Changes made here behave like changes "outside" the program: listeners hear about them.
/// Thread: any.
class SimulatedHardware {
public:
    static SimulatedHardware& shared();

    /// Back to an empty system: no devices, no driver, no faults, no listeners, no recorded writes.
    void reset();

    /// The hardware the program starts with when nothing else is configured: a built-in microphone
    /// and speakers, a USB headset, an HDMI display and Bluetooth headphones; the speakers and the
    /// microphone are the defaults.
    void installDefaultHardware();

    /// Plugs a device in; returns its object id.
    AudioObjectID addDevice(const SimulatedDeviceSpec& spec);
    /// Unplugs a device; a default device moves to the first remaining capable device.
    bool removeDevice(std::string_view uid);
    std::optional<AudioObjectID> deviceID(std::string_view uid) const;

    void setDefaultOutputDevice(std::string_view uid);
    void setDefaultInputDevice(std::string_view uid);
    void setDefaultSystemOutputDevice(std::string_view uid);

    /// Changes a property as another program or the user would; listeners are notified.
    void changeProperty(AudioObjectID object, const AudioObjectPropertyAddress& address, PropertyValue value);
    /// Another program does I/O on the device ('gone').
    void setRunningElsewhere(std::string_view uid, bool running);

    void injectFault(AudioObjectID object, const AudioObjectPropertyAddress& address, PropertyFault fault);
    void clearFaults();

    /// Property writes made through the hardware layer since the last reset or clearWrites().
    std::vector<PropertyWrite> writes() const;
    void clearWrites();

    // --- The companion driver ---------------------------------------------------------------------

    static constexpr std::string_view driverBundleID = "design.kelvane.ferrowave.driver";
    static constexpr std::string_view clockDeviceUID = "Ferrowave16ch_UID";
    static constexpr std::size_t maxDriverDevices = 7;

    /// Installs the driver: its plug-in object (with the version property unless `version` is none)
    /// and its 16-channel clock device; then publishes the devices of `configuration` ({"devices":
    /// [{"uid", "name"}]}), if one is given.
    void installDriver(std::optional<std::string> version = "1.0.0",
                       std::optional<PlistValue> configuration = std::nullopt);
    /// Removes the driver with every device it published.
    void removeDriver();
    bool isDriverInstalled() const;
    /// The configuration the driver holds, if installed.
    std::optional<PlistValue> driverConfiguration() const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    SimulatedHardware();
    ~SimulatedHardware();

    std::unique_ptr<Impl> impl_;
};

}  // namespace fw
