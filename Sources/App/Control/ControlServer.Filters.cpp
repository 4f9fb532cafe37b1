// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <algorithm>

#include "App/Control/ControlCommandValues.hpp"
#include "App/Control/ControlServer.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {

using namespace ControlCommandValues;

namespace {

// Set and adjust share this 409, so a client sees the same error whether the current value could
// not be read or the store turned the write down.
Failure parameterUnavailable() {
    return failure(409, "parameter_unavailable", "The selected filter parameter is not loaded or no longer exists.");
}

}  // namespace

void ControlServer::filterSetEnabled(const ControlCommandRequest& request, GraphStore& patch) {
    const UUID slot = filterID(request, patch);
    patch.setFilterEnabled(slot, boolValue(request));
}

void ControlServer::filterSetParameter(const ControlCommandRequest& request, GraphStore& patch) {
    const UUID slot = filterID(request, patch);
    const std::string id = parameterID(request);
    const double value = finiteNumber(request);
    // The request carries a double while the store takes a float, so the number passes through
    // finiteFloat first. A false return means nothing matched the slot and id, and becomes the
    // 409.
    if (!patch.setFilterParameter(slot, id, finiteFloat(value))) throw parameterUnavailable();
}

void ControlServer::filterAdjustParameter(const ControlCommandRequest& request, GraphStore& patch) {
    const UUID slot = filterID(request, patch);
    const std::string id = parameterID(request);
    // The change is relative, so the present value is needed first: with 0.25 loaded, a request of
    // 0.5 writes 0.75. Without a present value there is no base to add to.
    const auto current = patch.filterParameterValue(slot, id);
    if (!current) throw parameterUnavailable();
    const float sum = *current + finiteFloat(finiteNumber(request));
    if (!patch.setFilterParameter(slot, id, sum)) throw parameterUnavailable();
}

void ControlServer::filterHold(const ControlCommandRequest& request, GraphStore& patch) {
    const UUID slot = filterID(request, patch);
    const bool held = boolValue(request);
    // Only pressing needs a loaded unit. Releasing passes this check either way, so a hold can
    // still be ended after its unit has gone.
    if (held && !patch.effectUnit(slot)) throw failure(409, "unit_loading", "The selected filter is not loaded yet.");
    setFilterHold(held, slot, patch);
}

// Keeps at most one lease per patch and filter. A repeated press cancels the running lease and
// starts a full new one, so a client keeps a hold alive by sending it again before the lease ends.
// Without the cancel, the earlier timer would end the renewed hold too soon.
void ControlServer::setFilterHold(bool held, const UUID& filterID, GraphStore& patch) {
    const FilterHoldKey key{patch.id(), filterID};
    if (const auto found = filterHoldLeases_.find(key); found != filterHoldLeases_.end()) {
        found->second.cancel();
        filterHoldLeases_.erase(found);
    }
    patch.holdFilter(filterID, held);
    // A release leaves no entry behind: the old lease was removed above and no new one is started.
    if (!held) return;
    // The patch is looked up afresh when the lease ends: it may have gone meanwhile.
    filterHoldLeases_[key] = DispatchQueue::main().asyncAfter(
        filterHoldLease, [this, alive = std::weak_ptr<const void>(alive_), key] {
            // The lambda holds a plain this, so the weak pointer has to be checked before any
            // member is touched; the server may be destroyed while the lease is running.
            if (alive.expired()) return;
            filterHoldLeases_.erase(key);
            if (DevicesStore* devices = devices_.get())
                if (GraphStore* held = devices->device(key.patchID)) held->holdFilter(key.filterID, false);
        });
}

// --- Link groups ---------------------------------------------------------------------------------------------

void ControlServer::executeGroup(const ControlCommandRequest& request, const UUID& groupID, GraphStore& patch) {
    const auto& groups = patch.linkGroups();
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const LinkGroup& g) { return g.id == groupID; });
    if (group == groups.end()) throw failure(404, "target_stale", "The selected link group no longer exists.");

    // Groups of outputs move within 0…2 like groups of sources; "source." and "sink." are synonyms.
    const std::string& command = request.command;
    if (command == "source.setGain" || command == "sink.setGain") {
        patch.setLinkGroupGain(groupID, gainAt(finiteNumber(request), 2));
    } else if (command == "source.adjustGain" || command == "sink.adjustGain") {
        // The gain is read through an iterator into the store's own list, so it is copied out
        // before the store is asked to change the group.
        const float current = group->gain;
        patch.setLinkGroupGain(groupID, gainMoved(current, finiteNumber(request), 2));
    } else if (command == "source.setMuted" || command == "sink.setMuted") {
        patch.setLinkGroupMuted(groupID, boolValue(request));
    } else {
        throw failure(409, "unsupported_for_group", "Link groups only support gain and mute commands.");
    }
}

}  // namespace fw
