// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/FilterChain.hpp"

namespace fw {

FilterSlot FilterSlot::restored(const PatchConfig::Filter& filter) {
    return FilterSlot{
        .id = filter.id,
        .descriptor = filter.descriptor,
        .enabled = filter.enabled,
        .savedState = filter.state,
        .curatedID = filter.curatedID,
    };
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
