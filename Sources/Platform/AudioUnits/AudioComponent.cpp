// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/AudioComponent.hpp"

#include <fmt/format.h>

namespace fw {
namespace {

// Matches component descriptions against queries and formats packed version numbers.
bool fieldMatches(std::uint32_t query, std::uint32_t value) {
    return query == 0 || query == value;
}

}  // namespace

bool AudioComponentDescription::matches(const AudioComponentDescription& component) const noexcept {
    // Only this side's zeros are wildcards: a zero code in `component` matches just a zero query.
    // With a mask of 0 both flag sides become 0 and agree.
    return fieldMatches(componentType, component.componentType) &&
           fieldMatches(componentSubType, component.componentSubType) &&
           fieldMatches(componentManufacturer, component.componentManufacturer) &&
           (component.componentFlags & componentFlagsMask) == (componentFlags & componentFlagsMask);
}

std::string AudioComponent::versionString() const {
    // 0x00010203 gives "1.2.3".
    return fmt::format("{}.{}.{}", version >> 16, (version >> 8) & 0xFF, version & 0xFF);
}

}  // namespace fw
