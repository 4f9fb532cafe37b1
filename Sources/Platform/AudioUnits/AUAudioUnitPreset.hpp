// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <string>

namespace fw {

/// A named preset of a unit. Factory presets have numbers from 0 up; user presets negative numbers.
struct AUAudioUnitPreset {
    std::int64_t number = 0;
    std::string name;

    friend bool operator==(const AUAudioUnitPreset&, const AUAudioUnitPreset&) = default;
};

}  // namespace fw
