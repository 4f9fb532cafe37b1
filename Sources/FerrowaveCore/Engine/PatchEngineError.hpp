// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace fw {

/// What can go wrong while a patch engine or its input bridge starts. `description()` is the user text
/// in the current language.
class PatchEngineError : public std::exception {
public:
    enum class Kind {
        inputDeviceNotFound,
        outputDeviceNotFound,
        couldNotSetDevice,
        effectInstantiationFailed,
        engineStartFailed,
        noOutputAudioUnit,
    };

    static PatchEngineError inputDeviceNotFound(std::string uid);
    static PatchEngineError outputDeviceNotFound(std::string uid);
    static PatchEngineError couldNotSetDevice(std::int32_t status);
    static PatchEngineError effectInstantiationFailed(std::string unitName);
    /// `reason` is an already localized sentence or the platform's error description.
    static PatchEngineError engineStartFailed(std::string reason);
    static PatchEngineError noOutputAudioUnit();

    Kind kind() const noexcept { return kind_; }
    /// The uid, unit name or reason the error carries; empty for the other kinds.
    const std::string& text() const noexcept { return text_; }
    /// The status of couldNotSetDevice; 0 for the other kinds.
    std::int32_t status() const noexcept { return status_; }

    std::string description() const;
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const PatchEngineError& a, const PatchEngineError& b) {
        return a.kind_ == b.kind_ && a.text_ == b.text_ && a.status_ == b.status_;
    }

private:
    PatchEngineError(Kind kind, std::string text, std::int32_t status);

    Kind kind_;
    std::string text_;
    std::int32_t status_;
    std::string description_;
};

}  // namespace fw
