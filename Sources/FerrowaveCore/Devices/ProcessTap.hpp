// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "CoreAudio/HAL.hpp"

namespace fw {

/// Why a process tap could not be made. `description()` is the user text.
class ProcessTapError : public std::exception {
public:
    enum class Kind { creationFailed, processNotRunning };

    static ProcessTapError creationFailed(OSStatus status);
    static ProcessTapError processNotRunning(std::string name);

    Kind kind() const noexcept { return kind_; }
    OSStatus status() const noexcept { return status_; }
    std::string description() const;
    const char* what() const noexcept override { return description_.c_str(); }

private:
    ProcessTapError(Kind kind, OSStatus status, std::string name);

    Kind kind_;
    OSStatus status_;
    std::string name_;
    std::string description_;
};

/// Owns one private process tap for as long as it lives. Aggregate devices list it by `tapUID`.
/// The patch store makes and keeps the program taps and hands them to the engine, hence shared.
/// Thread: main queue.
class ProcessTap {
public:
    /// Stereo mixdown of one program; the program is muted while a client reads the tap.
    static std::shared_ptr<ProcessTap> make(AudioObjectID processObjectID);
    /// Stereo mixdown of the listed process objects, muted while tapped.
    static std::shared_ptr<ProcessTap> make(const std::vector<AudioObjectID>& processObjectIDs);
    /// Stereo mixdown of one program: the listed process objects and every process the audio system reports
    /// under `bundleID`, those running now and those that start later; muted while tapped.
    static std::shared_ptr<ProcessTap> makeForProgram(const std::string& bundleID,
                                                      const std::vector<AudioObjectID>& processObjectIDs);
    /// Stereo mix of every program but the listed ones, muted while tapped.
    static std::shared_ptr<ProcessTap> makeGlobalExcluding(const std::vector<AudioObjectID>& processObjectIDs);
    /// What one output stream of a device plays (stream index max(stream, 0)), leaving it unmuted.
    static std::shared_ptr<ProcessTap> makeDeviceOutput(const std::string& deviceOutputUID, int stream);
    /// Any description with the given mute behaviour; the four above end here. Throws ProcessTapError.
    static std::shared_ptr<ProcessTap> make(HAL::ProcessTapDescription description, HAL::TapMuteBehavior muteBehavior);

    ~ProcessTap();
    ProcessTap(const ProcessTap&) = delete;
    ProcessTap& operator=(const ProcessTap&) = delete;

    const std::string& tapUID() const noexcept { return tapUID_; }
    AudioObjectID tapID() const noexcept { return tapID_; }

private:
    ProcessTap(std::string tapUID, AudioObjectID tapID) : tapUID_(std::move(tapUID)), tapID_(tapID) {}

    std::string tapUID_;
    AudioObjectID tapID_;
};

}  // namespace fw
