// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Ducking/DuckTargetRemoval.hpp"

#include <variant>
#include <vector>

#include "App/Ducking/DuckPatch.hpp"

namespace fw::DuckTargetRemoval {

bool liesIn(const DuckTarget& target, const DuckTarget& gone) {
    if (std::holds_alternative<DuckTarget::Patch>(gone.target)) return target.patchId() == gone.patchId();
    return target == gone;
}

void removeFrom(DuckPatch& patch, const DuckTarget& gone) {
    // A copy: storing a rule replaces the patch's source list.
    const std::vector<PatchEndpoint> sources = patch.sources();
    for (const auto& source : sources) {
        if (!source.duckRule) continue;
        DuckRule rule = *source.duckRule;
        if (std::erase_if(rule.targets, [&](const DuckTarget& t) { return liesIn(t, gone); }) > 0)
            patch.setDuckRule(source.uid, rule);
    }
}

}  // namespace fw::DuckTargetRemoval
