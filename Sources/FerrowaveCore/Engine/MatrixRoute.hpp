// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string_view>

namespace fw {

/// One crosspoint setting of a patch engine's matrix mixer: which channels of a source bus feed which
/// channels of one stereo pair of an output, at what gain.
struct MatrixRoute {
    enum class Channel { both, left, right };

    int busIndex = 0;
    Channel fromChannel = Channel::both;
    /// Index into the engine's output list.
    int targetIndex = 0;
    /// Stereo pair of that output: 0 = channels 1 and 2, 1 = channels 3 and 4…; negative counts as 0.
    int targetPair = 0;
    Channel toChannel = Channel::both;
    float gain = 1.0f;

    static std::string_view toRaw(Channel channel);
    /// "both", "left" or "right", case-sensitive; anything else yields nothing.
    static std::optional<Channel> channelFromRaw(std::string_view raw);

    friend bool operator==(const MatrixRoute&, const MatrixRoute&) = default;
};

}  // namespace fw
