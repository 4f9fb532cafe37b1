// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Devices/ProcessTap.hpp"

#include <algorithm>

#include "Foundation/Localization.hpp"

namespace fw {

// Creates process taps through the HAL and ties each one's life to a shared object. The public
// factories differ only in the description and mute behaviour they choose; they converge on the
// last make, which throws on failure and otherwise hands the new tap to its owner. The error
// builds its text during construction from the kind, status and name, which must stay declared
// before the text member, so what() can return a stable pointer.
ProcessTapError::ProcessTapError(Kind kind, OSStatus status, std::string name)
    : kind_(kind), status_(status), name_(std::move(name)), description_(description()) {}

ProcessTapError ProcessTapError::creationFailed(OSStatus status) { return {Kind::creationFailed, status, {}}; }

ProcessTapError ProcessTapError::processNotRunning(std::string name) {
    return {Kind::processNotRunning, 0, std::move(name)};
}

std::string ProcessTapError::description() const {
    if (kind_ == Kind::creationFailed)
        return localizedFormat("Process-Tap ließ sich nicht erzeugen (Status %d)", status_);
    return localizedFormat("App läuft nicht: %s", name_);
}

std::shared_ptr<ProcessTap> ProcessTap::make(AudioObjectID processObjectID) {
    return make(std::vector<AudioObjectID>{processObjectID});
}

std::shared_ptr<ProcessTap> ProcessTap::make(const std::vector<AudioObjectID>& processObjectIDs) {
    return make(HAL::ProcessTapDescription::stereoMixdown(processObjectIDs), HAL::TapMuteBehavior::mutedWhenTapped);
}

std::shared_ptr<ProcessTap> ProcessTap::makeForProgram(const std::string& bundleID,
                                                       const std::vector<AudioObjectID>& processObjectIDs) {
    auto description = HAL::ProcessTapDescription::stereoMixdown(processObjectIDs);
    // Added on top of the process objects already in the description, so the tap is matched by
    // both the list and the bundle ID.
    description.bundleIDs = {bundleID};
    return make(std::move(description), HAL::TapMuteBehavior::mutedWhenTapped);
}

std::shared_ptr<ProcessTap> ProcessTap::makeGlobalExcluding(const std::vector<AudioObjectID>& processObjectIDs) {
    return make(HAL::ProcessTapDescription::stereoGlobalTap(processObjectIDs), HAL::TapMuteBehavior::mutedWhenTapped);
}

std::shared_ptr<ProcessTap> ProcessTap::makeDeviceOutput(const std::string& deviceOutputUID, int stream) {
    return make(HAL::ProcessTapDescription::deviceOutputStream(deviceOutputUID, std::max(stream, 0)),
                HAL::TapMuteBehavior::unmuted);
}

std::shared_ptr<ProcessTap> ProcessTap::make(HAL::ProcessTapDescription description,
                                             HAL::TapMuteBehavior muteBehavior) {
    // Set after the description arrives, so whatever the caller put in these two fields is
    // overwritten.
    description.isPrivate = true;
    description.muteBehavior = muteBehavior;
    AudioObjectID tapID = kAudioObjectUnknown;
    const OSStatus status = HAL::createProcessTap(description, tapID);
    if (status != HALStatus::noError) throw ProcessTapError::creationFailed(status);
    // A call that reports success but yields no object also counts as a failure; the error then
    // carries status 0.
    if (tapID == kAudioObjectUnknown) throw ProcessTapError::creationFailed(0);
    // The constructor is private, which rules out make_shared. The UID comes from the same
    // description the tap was created with.
    return std::shared_ptr<ProcessTap>(new ProcessTap(description.uuid.uuidString(), tapID));
}

// Runs when the last shared owner lets go; since copying is deleted, each tap ID is destroyed by
// one object only.
ProcessTap::~ProcessTap() { HAL::destroyProcessTap(tapID_); }

}  // namespace fw
