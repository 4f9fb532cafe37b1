// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CoreAudio/PropertyValue.hpp"
#include "Foundation/PlistValue.hpp"

namespace fw {

/// An aggregate device's description as the hardware layer reads it (HAL::createAggregateDevice), and
/// what every back end answers from it. Pure functions. Thread: any.
struct AggregateDescription {
    std::string uid;
    std::string name;
    std::string masterUID;
    std::vector<std::string> subDeviceUIDs;
    /// Aggregates of one master and one clock group run their procedures together, capture before
    /// playback, in one cycle; empty: on its own.
    std::string clockGroup;
    std::vector<std::string> tapUIDs;
    bool stacked = false;
    /// Seen by this program only; without the key an aggregate is public.
    bool isPrivate = false;
    PlistDictionary dictionary;

    /// None when the description names no uid.
    static std::optional<AggregateDescription> read(const PlistDictionary& description);

    /// An output group: one device for every program, playing the same channels on every sub-device.
    bool isPublicStack() const { return stacked && !isPrivate; }

    /// The composition property: the description with the taps the aggregate holds now.
    PlistValue composition() const;
};

/// The stream usage property of an I/O procedure: every stream of `scope` on, but the input (output)
/// streams the procedure switched off.
IOProcStreamUsage streamUsage(AudioDeviceIOProcID procID, std::uint32_t scope, std::size_t streams,
                              const std::vector<bool>& inputStreamOn,
                              const std::vector<bool>& outputStreamOn = {});

}  // namespace fw
