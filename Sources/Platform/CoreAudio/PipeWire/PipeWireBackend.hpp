// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
#include <memory>

#include "CoreAudio/AudioBackend.hpp"

namespace fw {

/// The hardware layer served by the PipeWire daemon of the user's session.
///
/// Devices are the daemon's audio nodes (Audio/Sink, Audio/Source, Audio/Duplex): uid = node.name,
/// name = node.description, one stream per direction with one channel per port, transport from the
/// node's and its device's properties, volume and mute from the node's Props (cubic, as the desktop's
/// mixer shows them), defaults from the "default" metadata, rates and buffer sizes from the "settings"
/// metadata. An I/O procedure runs in the process callback of a node of ours linked to the device's
/// ports; an aggregate is one such node linked to all its sub-devices and kept in one scheduling group,
/// so that one driver clocks them all and the daemon resamples the rest.
class PipeWireBackend final : public AudioBackend {
public:
    /// Connects to the daemon; none when no daemon answers within `timeout`. Thread: main queue.
    static std::unique_ptr<PipeWireBackend> connect(std::chrono::milliseconds timeout = std::chrono::seconds(2));
    /// Stops every I/O procedure and lets go of every object of ours in the daemon.
    ~PipeWireBackend() override;

    bool hasProperty(AudioObjectID object, const AudioObjectPropertyAddress& address) override;
    OSStatus isPropertySettable(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                bool& settable) override;
    OSStatus getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                 std::uint32_t& size, const PropertyQualifier& qualifier) override;
    OSStatus getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address, PropertyValue& value,
                             const PropertyQualifier& qualifier) override;
    OSStatus setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                             const PropertyValue& value) override;
    OSStatus addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                 DispatchQueue& queue, const HAL::PropertyListener& listener) override;
    OSStatus removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                    DispatchQueue& queue, const HAL::PropertyListener& listener) override;

    OSStatus createIOProcIDWithBlock(AudioObjectID device, HAL::AudioDeviceIOBlock block,
                                     AudioDeviceIOProcID& procID) override;
    OSStatus destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID procID) override;
    OSStatus startDevice(AudioObjectID device, AudioDeviceIOProcID procID) override;
    OSStatus stopDevice(AudioObjectID device, AudioDeviceIOProcID procID) override;

    OSStatus createAggregateDevice(const PlistDictionary& description, AudioObjectID& device) override;
    OSStatus destroyAggregateDevice(AudioObjectID device) override;
    OSStatus createProcessTap(const HAL::ProcessTapDescription& description, AudioObjectID& tap) override;
    OSStatus destroyProcessTap(AudioObjectID tap) override;

    void restartAudioServer() override;
    std::filesystem::path plugInFolder() override;

    std::optional<RunningApplications::Application> application(std::int32_t pid) override;
    std::int32_t responsiblePID(std::int32_t pid) override;
    bool isAlive(std::int32_t pid) override;

    int privacyPreflight(std::string_view service) override;
    void privacyRequest(std::string_view service, std::function<void(bool)> completion) override;

    struct Impl;

private:
    explicit PipeWireBackend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace fw
