// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/LoopbackFlows.hpp"

#include <vector>

#include "Foundation/DispatchQueue.hpp"

namespace fw {

// Keeps the flows each patch publishes and searches them for a way from `into` back to `from`. The
// asking patch's own published flows are skipped; `carried` stands in for them. With B to C and C
// to A published by others, asking for A into B visits B, C, then A: a circle.
bool LoopbackFlows::closesCircle(const UUID& patch, const std::string& from, const std::string& into,
                                 const std::set<Flow>& carried) const {
    // Every device `into`'s sound is carried on to, one step after another.
    std::set<std::string> reached{into};
    std::vector<std::string> next{into};
    // Only a device new to `reached` is queued, so the search ends even among flows that already
    // circle.
    const auto follow = [&](const std::set<Flow>& flows, const std::string& device) {
        for (const Flow& flow : flows)
            if (flow.from == device && reached.insert(flow.into).second) next.push_back(flow.into);
    };
    while (!next.empty()) {
        const std::string device = std::move(next.back());
        next.pop_back();
        if (device == from) return true;
        follow(carried, device);
        for (const auto& [other, flows] : flows_)
            if (other != patch) follow(flows, device);
    }
    return false;
}

void LoopbackFlows::publish(const UUID& patch, std::set<Flow> flows) {
    const auto known = flows_.find(patch);
    // Also keeps an unknown patch without flows from reaching `erase` with the end iterator.
    if (known == flows_.end() ? flows.empty() : known->second == flows) return;
    if (flows.empty())
        flows_.erase(known);
    else
        flows_[patch] = std::move(flows);
    // The queued task clears the flag before telling, so a listener that publishes queues another.
    if (telling_) return;
    telling_ = true;
    DispatchQueue::main().async([weak = std::weak_ptr<LoopbackFlows*>(self_)] {
        const auto self = weak.lock();
        if (!self) return;
        (*self)->telling_ = false;
        (*self)->changed();
    });
}

}  // namespace fw
