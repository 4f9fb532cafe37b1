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

#include "CoreAudio/CompanionDriver.hpp"
#include "CoreAudio/CoreAudioTypes.hpp"
#include "CoreAudio/PropertyValue.hpp"
#include "CoreAudio/SimulatedSignal.hpp"
#include "Foundation/Time.hpp"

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
    /// The kernel's path of the hardware behind the device; empty for none (HALSelector::sysfsPath).
    std::string sysfsPath;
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

/// A simulated program: its process, what the audio system knows of it and what the desktop knows of it.
struct SimulatedProcessSpec {
    std::int32_t pid = 0;
    /// The identifier the audio system reports for the process; empty when it reports none.
    std::string bundleID;
    /// Whether the desktop knows the process as a running application, and what it knows of it.
    bool isApplication = true;
    std::optional<std::string> localizedName;
    /// The application's identifier as the desktop reports it; none when it reports none.
    std::optional<std::string> applicationBundleID;
    bool isRegularApp = true;
    /// The process responsible for this one (0: itself).
    std::int32_t responsiblePID = 0;
    /// What the program plays while `playing`, to the default output device.
    SimulatedSignal signal;
    bool playing = false;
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
    AudioObjectID addDevice(const SimulatedDeviceSpec& description);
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
    /// The device hangs in its driver (or comes back): it and every aggregate over it call no I/O
    /// procedure, though started, and it reports that it is not running anywhere; the other devices
    /// of such an aggregate still report running.
    void setDeviceStalled(std::string_view uid, bool stalled);
    /// The device's I/O thread is not run for `pause`, as on a busy machine: it and every aggregate over
    /// it call their I/O procedures that much late, then catch up on the cycles they owe one after another.
    void pauseDeviceIO(std::string_view uid, Duration pause);

    void injectFault(AudioObjectID object, const AudioObjectPropertyAddress& address, PropertyFault fault);
    void clearFaults();

    /// Property writes made through the hardware layer since the last reset or clearWrites().
    std::vector<PropertyWrite> writes() const;
    void clearWrites();

    /// The hardware-layer calls ("HAL::getPropertyData", …) that I/O blocks made since the last reset
    /// or clearCallsFromIOBlocks(). A real device would deadlock or glitch on them; here each was
    /// refused with illegalOperation and changed nothing. A procedure stopping its own device is no
    /// such call: it is allowed, and takes effect after the cycle.
    std::vector<std::string> callsFromIOBlocks() const;
    void clearCallsFromIOBlocks();

    // --- Sound ------------------------------------------------------------------------------------

    /// What a device's input produces, on every input channel or on one (channels counted across its
    /// streams). The driver's devices instead return what was played to them.
    void setInputSignal(std::string_view uid, SimulatedSignal signal);
    void setInputSignal(std::string_view uid, std::uint32_t channel, SimulatedSignal signal);

    /// The device's sample clock now: frames since the simulated system began, at its current rate.
    std::int64_t currentFrame(std::string_view uid) const;
    /// The last `frames` frames that output `channel` of the device has played by now (the newest
    /// last); zeros where nothing was played. The device keeps the last four seconds.
    std::vector<float> recentOutput(std::string_view uid, std::uint32_t channel, std::size_t frames) const;
    /// What output `channel` of the device has played from frame `from` (on its sample clock) until now,
    /// as far as it is written and at most the kept four seconds; `from` moves on past it, so that calls
    /// in turn read one unbroken recording.
    std::vector<float> playedOutput(std::string_view uid, std::uint32_t channel, std::int64_t& from) const;
    /// Root mean square of recentOutput().
    float outputLevel(std::string_view uid, std::uint32_t channel, std::size_t frames) const;
    /// The frame (on the device's sample clock) of the first played sample above `threshold` within
    /// the kept four seconds.
    std::optional<std::int64_t> firstSoundFrame(std::string_view uid, std::uint32_t channel,
                                                float threshold = 1e-6f) const;
    /// The largest magnitude output `channel` of the device has played since it was made or
    /// resetPlayedPeak(): kept for the whole run, unlike the recording, so that a test on real threads sees
    /// that a short sound was played however late it looks.
    float playedPeak(std::string_view uid, std::uint32_t channel) const;
    void resetPlayedPeak(std::string_view uid);
    /// Bytes the devices hold for what they played (the memory behind recentOutput()).
    std::size_t keptOutputBytes() const;

    // --- Programs -----------------------------------------------------------------------------------

    /// Starts a program; it joins the audio system's process list. Returns its process object.
    AudioObjectID startProcess(const SimulatedProcessSpec& description);
    /// Ends a program; it leaves the process list.
    void quitProcess(std::int32_t pid);
    void setProcessPlaying(std::int32_t pid, bool playing);
    std::optional<AudioObjectID> processObjectID(std::int32_t pid) const;

    // --- Privacy ------------------------------------------------------------------------------------

    enum class Permission { authorized, denied, notDetermined };
    /// How the system-audio capture permission answers (authorized after reset()).
    void setSystemAudioPermission(Permission permission);
    /// How the microphone permission answers (authorized after reset()); when it is not determined,
    /// asking for it yields `grantedWhenAsked` at once.
    void setMicrophonePermission(Permission permission, bool grantedWhenAsked = true);

    // --- Failures and observation ---------------------------------------------------------------------

    /// The next creation fails with `status`; a status of 0 "succeeds" with object id 0.
    void failNextAggregateCreation(OSStatus status);
    void failNextProcessTapCreation(OSStatus status);
    /// The next I/O procedure creation fails with `status` (0: succeeds with procedure id 0).
    void failNextIOProcCreation(OSStatus status);
    void failNextDeviceStart(OSStatus status);

    struct Counters {
        int aggregatesCreated = 0;
        int aggregatesDestroyed = 0;
        int tapsCreated = 0;
        int tapsDestroyed = 0;
        /// Reads of the system's device list.
        int deviceListReads = 0;
    };
    Counters counters() const;

    // --- The companion driver ---------------------------------------------------------------------

    static constexpr std::string_view driverBundleID = CompanionDriver::bundleID;
    static constexpr std::string_view clockDeviceUID = CompanionDriver::clockDeviceUID;
    static constexpr std::size_t maxDriverDevices = CompanionDriver::maxDevices;

    /// Installs the driver: its plug-in object (with the version property unless `version` is none)
    /// and its 16-channel clock device; then publishes the devices of `configuration` ({"devices":
    /// [{"uid", "name"}]}), if one is given.
    void installDriver(std::optional<std::string> version = "1.0.0",
                       std::optional<PlistValue> configuration = std::nullopt);
    /// Removes the driver with every device it published.
    void removeDriver();
    /// The audio server restarts: the driver is unloaded with its devices, then loaded again from the
    /// server's plug-in folder (Paths::halPlugIns()) if a bundle "<name>.driver" there names the
    /// driver's bundle identifier in its Contents/Info.plist, with the "CFBundleShortVersionString"
    /// stated there as its version. The driver keeps the configuration it last held, as the server
    /// keeps a plug-in's settings across restarts and reinstalls.
    void restartAudioServer();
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
