// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fw {

/// Draws the pictures a controller fetches for the control API's icons: a square PNG of the asked
/// size on a transparent background — a program's icon by its id (kind "application"), else the
/// symbol the key names in the tint's colour. Nothing when no picture has that name.
/// Thread: main queue.
class ControlIconRenderer {
public:
    virtual ~ControlIconRenderer() = default;
    virtual std::optional<std::vector<std::uint8_t>> pngData(const std::string& kind, const std::string& key,
                                                             const std::optional<std::string>& tint,
                                                             int pixelSize) = 0;
};

}  // namespace fw
