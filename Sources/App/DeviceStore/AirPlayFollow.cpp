// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/AirPlayFollow.hpp"

#include <algorithm>

#include "App/AirPlay/AirPlayTargetsModel.hpp"
#include "App/DeviceStore/DevicesStore.hpp"
#include "App/PatchRuntime/GraphStore.hpp"

namespace fw {

// Looks through the sinks of the patches once at the start and again on the store's signals, and
// starts the model at the first AirPlay sink found. Once the model has started, both callbacks
// return early; nothing here stops it again. They hold the model and the store by reference, so
// both must outlive the returned subscriptions.
std::vector<Subscription> followPatchesForAirPlay(AirPlayTargetsModel& model, DevicesStore& devices) {
    const auto playsToAirPlay = [](const GraphStore& patch) {
        return std::any_of(patch.sinks().begin(), patch.sinks().end(),
                           [](const PatchEndpoint& sink) { return sink.kind == PatchEndpoint::Kind::airplay; });
    };
    const auto look = [&model, &devices, playsToAirPlay] {
        if (model.started()) return;
        const auto& patches = devices.devices();
        if (std::any_of(patches.begin(), patches.end(), [&](const auto& patch) { return playsToAirPlay(*patch); }))
            model.start();
    };
    std::vector<Subscription> watch;
    watch.push_back(devices.devicesChanged.connect(look));
    // Only the patch that changed can have brought an AirPlay output.
    watch.push_back(devices.patchChanged.connect([&model, &devices, playsToAirPlay](const UUID& id, const PatchChange& change) {
        if (model.started() || !change.contains(PatchChange::Property::sinks)) return;
        // A null patch is passed over: without its sinks there is nothing to decide on.
        if (const GraphStore* patch = devices.device(id); patch && playsToAirPlay(*patch)) model.start();
    }));
    // Patches that were in the store before the connections were made need this one direct look.
    look();
    return watch;
}

}  // namespace fw
