// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "AudioUnits/AUStatus.hpp"

namespace fw {

/// An error of the audio-unit layer or of a unit itself: a domain, a code and a text for the user.
/// Status errors of the layer carry the domain `osStatusDomain` and the OSStatus as code.
class AUError : public std::exception {
public:
    static constexpr const char* osStatusDomain = "NSOSStatusErrorDomain";

    AUError(std::string domain, std::int64_t code, std::string description);

    /// An error of the layer with `status`; its text names the status as "(Status <n>)".
    static AUError status(OSStatus status);

    const std::string& domain() const noexcept { return domain_; }
    std::int64_t code() const noexcept { return code_; }
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string domain_;
    std::int64_t code_;
    std::string description_;
};

}  // namespace fw
