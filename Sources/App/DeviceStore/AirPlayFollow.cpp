// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/AirPlayFollow.hpp"

#include <algorithm>

#include "App/AirPlay/AirPlayTargetsModel.hpp"
#include "App/DeviceStore/DevicesStore.hpp"
#include "App/PatchRuntime/GraphStore.hpp"

namespace fw {

std::vector<Subscription> followPatchesForAirPlay(AirPlayTargetsModel& model, DevicesStore& devices) {
    const auto look = [&model, &devices] {
        if (model.started()) return;
        const auto airPlay = [](const PatchEndpoint& sink) { return sink.kind == PatchEndpoint::Kind::airplay; };
        const auto& patches = devices.devices();
        if (std::any_of(patches.begin(), patches.end(), [&](const auto& patch) {
                return std::any_of(patch->sinks().begin(), patch->sinks().end(), airPlay);
            }))
            model.start();
    };
    std::vector<Subscription> watch;
    watch.push_back(devices.devicesChanged.connect(look));
    watch.push_back(devices.patchChanged.connect([look](const UUID&, const PatchChange& change) {
        if (change.contains(PatchChange::Property::sinks)) look();
    }));
    look();
    return watch;
}

}  // namespace fw
