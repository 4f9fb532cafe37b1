// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>

namespace fw {

/// The audio engine's standard format: 32-bit float, one buffer per channel (non-interleaved).
struct AudioFormat {
    double sampleRate = 48000;
    std::uint32_t channelCount = 2;

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

}  // namespace fw
