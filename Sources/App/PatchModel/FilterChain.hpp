// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "App/PatchModel/PatchConfig.hpp"
#include "FerrowaveCore/Engine/PatchEngine.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// One effect of a chain as a running patch holds it: the stored slot plus the unit once it loaded.
struct FilterSlot {
    UUID id = UUID::random();
    AudioUnitDescriptor descriptor;
    /// A switched-off slot stays in the signal path, bypassed.
    bool enabled = true;
    /// The loaded unit, shared with the engines that play it; none until loading completes.
    PatchEngine::Unit unit;
    /// The full state (a binary property list) to give the unit when it loads.
    std::optional<std::vector<std::uint8_t>> savedState;
    /// The curated filter the slot was made from.
    std::optional<std::string> curatedID;
    /// Loading was refused or failed; the slot is kept and does not hold a start back.
    bool loadFailed = false;
    /// The loaded unit's state (a binary property list) when it refused `savedState`: while the unit
    /// stays so, the slot stores `savedState` as it was, so a damaged state is never replaced unasked.
    std::optional<std::vector<std::uint8_t>> refusedStateStart;

    /// The slot of a stored filter: same id, descriptor, switch and curated id, its state to restore, no
    /// unit.
    static FilterSlot restored(const PatchConfig::Filter& filter);

    /// Gives the loaded unit `savedState`. When the unit refuses it (damaged, no dictionary, saved from
    /// another unit or too deep to read), returns why; the unit keeps what it took of it.
    std::optional<std::string> restoreSavedState() const;
    /// Remembers the unit's state of now as where it stood when it refused `savedState`.
    void keepRefusedState();

    friend bool operator==(const FilterSlot&, const FilterSlot&) = default;
};

/// One chain of a running patch: the effects one bus runs through, with its switch and output gain.
struct FilterChain {
    UUID id = UUID::random();
    std::string name;
    /// In processing order.
    std::vector<FilterSlot> slots;
    /// A switched-off chain bypasses all its slots.
    bool enabled = true;
    bool collapsed = false;
    /// Linear factor on every route from the chain.
    float gain = 1.0f;

    /// The chain of a stored one, field by field, each filter restored.
    static FilterChain restored(const PatchConfig::Chain& chain);

    friend bool operator==(const FilterChain&, const FilterChain&) = default;
};

}  // namespace fw
