// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "CoreAudio/HAL.hpp"
#include "CoreAudio/RunningApplications.hpp"

namespace fw {

/// What serves the hardware layer: the simulated hardware (tests, and the fallback when no sound server
/// answers) or the PipeWire back end. The HAL functions, the audio server's restart, the running
/// applications and the privacy answers all go to the one back end installed; nothing above the
/// hardware layer knows which it is.
///
/// Each operation has the meaning of the HAL function of the same name. Thread: as the HAL functions.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    virtual bool hasProperty(AudioObjectID object, const AudioObjectPropertyAddress& address) = 0;
    virtual OSStatus isPropertySettable(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                        bool& settable) = 0;
    virtual OSStatus getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                         std::uint32_t& size, const PropertyQualifier& qualifier) = 0;
    virtual OSStatus getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                     PropertyValue& value, const PropertyQualifier& qualifier) = 0;
    virtual OSStatus setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                     const PropertyValue& value) = 0;
    virtual OSStatus addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                         DispatchQueue& queue, const HAL::PropertyListener& listener) = 0;
    virtual OSStatus removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                            DispatchQueue& queue, const HAL::PropertyListener& listener) = 0;

    virtual OSStatus createIOProcIDWithBlock(AudioObjectID device, HAL::AudioDeviceIOBlock block,
                                             AudioDeviceIOProcID& procID) = 0;
    virtual OSStatus destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID procID) = 0;
    virtual OSStatus startDevice(AudioObjectID device, AudioDeviceIOProcID procID) = 0;
    virtual OSStatus stopDevice(AudioObjectID device, AudioDeviceIOProcID procID) = 0;

    virtual OSStatus createAggregateDevice(const PlistDictionary& description, AudioObjectID& device) = 0;
    virtual OSStatus destroyAggregateDevice(AudioObjectID device) = 0;
    virtual OSStatus createProcessTap(const HAL::ProcessTapDescription& description, AudioObjectID& tap) = 0;
    virtual OSStatus destroyProcessTap(AudioObjectID tap) = 0;

    /// The audio server loads its plug-ins again (AudioServer::restart), from plugInFolder().
    virtual void restartAudioServer() = 0;
    virtual std::filesystem::path plugInFolder() = 0;

    // What the desktop knows of running programs (RunningApplications).
    virtual std::optional<RunningApplications::Application> application(std::int32_t pid) = 0;
    virtual std::int32_t responsiblePID(std::int32_t pid) = 0;
    virtual bool isAlive(std::int32_t pid) = 0;

    // The privacy database (PrivacyAccess).
    virtual int privacyPreflight(std::string_view service) = 0;
    virtual void privacyRequest(std::string_view service, std::function<void(bool)> completion) = 0;
};

namespace AudioBackends {

/// The back end serving the hardware layer now: the simulated hardware unless another was installed.
/// Thread: any.
AudioBackend& current();

/// Makes `backend` serve the hardware layer; none puts the simulated hardware back. The back end it
/// replaces is destroyed. Thread: main queue, while no I/O procedure of the old back end runs.
void install(std::unique_ptr<AudioBackend> backend);

/// Whether the simulated hardware serves the hardware layer. Thread: any.
bool isSimulated();

}  // namespace AudioBackends
}  // namespace fw
