// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Sidebar/PatchListBinding.hpp"

#include <algorithm>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/PatchRuntime/GraphStore.hpp"

namespace fw {

// Turns one list into another by replaying each step on a copy, so every index is valid at the
// moment its step is applied; follow then applies the same steps to keys_ and announces each.
// Removal runs backwards so that an erase does not shift entries still to be checked. After pass i
// of the second loop the first i + 1 entries match. From A B C to C A B takes one step, moved 2 to
// 0. Keys must be unique within a list.
std::vector<PatchListBinding::Step> PatchListBinding::diff(std::vector<Key> shown, const std::vector<Key>& now) {
    std::vector<Step> steps;
    for (std::size_t i = shown.size(); i-- > 0;) {
        if (std::ranges::find(now, shown[i]) != now.end()) continue;
        shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(i));
        steps.push_back({Step::Kind::removed, i, i});
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (i < shown.size() && shown[i] == now[i]) continue;
        const auto found = std::find(shown.begin() + static_cast<std::ptrdiff_t>(i), shown.end(), now[i]);
        if (found == shown.end()) {
            shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(i), now[i]);
            steps.push_back({Step::Kind::inserted, i, i});
            continue;
        }
        const auto from = static_cast<std::size_t>(found - shown.begin());
        std::rotate(shown.begin() + static_cast<std::ptrdiff_t>(i), found, found + 1);
        steps.push_back({Step::Kind::moved, from, i});
    }
    return steps;
}

// keys_ is filled before connecting, so the first change is compared with the list as it stood
// here.
PatchListBinding::PatchListBinding(DevicesStore& devices) : devices_(devices), keys_(current()) {
    devicesChanged_ = devices_.devicesChanged.connect([this] { follow(); });
}

std::vector<PatchListBinding::Key> PatchListBinding::current() const {
    std::vector<Key> keys;
    for (const auto& patch : devices_.devices()) keys.emplace_back(patch->id(), patch.get());
    return keys;
}

void PatchListBinding::follow() {
    const std::vector<Key> now = current();
    for (const Step& step : diff(keys_, now)) {
        switch (step.kind) {
        case Step::Kind::removed:
            keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(step.from));
            break;
        case Step::Kind::inserted:
            keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(step.to), now[step.to]);
            break;
        case Step::Kind::moved: {
            const Key key = keys_[step.from];
            keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(step.from));
            // The target index counts after the erase above, as in diff, so it needs no
            // correction.
            keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(step.to), key);
            break;
        }
        }
        // Sent inside the loop, so listeners see each intermediate list and not just the final
        // one.
        stepped(step);
    }
}

}  // namespace fw
