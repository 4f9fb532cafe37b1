// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/FilterChain.hpp"

#include "AudioEngine/AudioUnitNode.hpp"
#include "Foundation/DecodingError.hpp"
#include "Foundation/PlistValue.hpp"

namespace fw {

// Turns stored filters and chains into their running form and brings a slot's saved state to its
// unit. Restored slots carry no unit, so restoreSavedState() has an effect only once one has been
// set. When that call returns a reason, keepRefusedState() can record the state the unit was left
// in.
FilterSlot FilterSlot::restored(const PatchConfig::Filter& filter) {
    return FilterSlot{
        .id = filter.id,
        .descriptor = filter.descriptor,
        .enabled = filter.enabled,
        .savedState = filter.state,
        .curatedID = filter.curatedID,
    };
}

std::optional<std::string> FilterSlot::restoreSavedState() const {
    // With no unit or no saved state there is nothing to refuse, so an empty result does not prove
    // that a state was applied.
    if (!unit || !savedState) return std::nullopt;
    try {
        const PlistValue state = PlistValue::parseBounded(*savedState);
        if (!state.dictionary()) return "kein Wörterbuch";
        if (!unit->audioUnit()->setFullState(*state.dictionary())) return "vom Effekt nicht übernommen";
        return std::nullopt;
    } catch (const DecodingError& error) {
        return error.description();
    }
}

void FilterSlot::keepRefusedState() {
    const auto state = unit ? unit->audioUnit()->fullState() : std::nullopt;
    // A unit that is absent or reports no state leaves an empty byte list, not an empty optional,
    // so the refusal stays marked.
    refusedStateStart = state ? PlistValue(*state).toBinary() : std::vector<std::uint8_t>{};
}

FilterChain FilterChain::restored(const PatchConfig::Chain& chain) {
    FilterChain restored{
        .id = chain.id,
        .name = chain.name,
        .enabled = chain.enabled,
        .collapsed = chain.collapsed,
        .gain = chain.gain,
    };
    for (const auto& filter : chain.filters) restored.slots.push_back(FilterSlot::restored(filter));
    return restored;
}

}  // namespace fw
