// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/PatchModel/DuckRule.hpp"
#include "App/PatchModel/PatchEndpoint.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// A patch as the duck coordinator sees it: its endpoints and their devices' names, which it reads, and
/// the duck-bus masks and rules, which it writes. The patch store implements it.
/// Thread: main queue.
class DuckPatch {
public:
    virtual ~DuckPatch() = default;

    virtual const UUID& id() const noexcept = 0;
    virtual const std::string& name() const noexcept = 0;
    virtual const std::vector<PatchEndpoint>& sources() const noexcept = 0;
    virtual const std::vector<PatchEndpoint>& sinks() const noexcept = 0;
    /// The listed input (output) device with the uid, for its name.
    virtual std::optional<AudioDevice> inputDevice(std::string_view uid) const = 0;
    virtual std::optional<AudioDevice> outputDevice(std::string_view uid) const = 0;

    /// The slot masks (bit n = slot n) that lower each source and sink; not saved.
    virtual void setExternalDucks(std::map<std::string, std::uint64_t> sources,
                                  std::map<std::string, std::uint64_t> sinks) = 0;
    /// The source's ducking rule; saved.
    virtual void setDuckRule(const std::string& sourceUID, const std::optional<DuckRule>& rule) = 0;
    /// Clears the source's older duck setting, now held by a rule; saved.
    virtual void clearLegacyDuck(std::string_view sourceUID) = 0;
};

}  // namespace fw
