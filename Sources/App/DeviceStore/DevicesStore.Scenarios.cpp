// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/DevicesStore.hpp"

#include <algorithm>

#include "App/Ducking/DuckCoordination.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"

namespace fw {

void DevicesStore::applyScenario(UUID id) {
    const auto named = [&] {
        const auto& list = scenarios_->scenarios();
        return std::find_if(list.begin(), list.end(), [&](const Scenario& s) { return s.id == id; });
    };
    if (named() == scenarios_->scenarios().end()) return;

    // What was changed under the scenario active now is kept in it before another one takes over.
    recordActiveScenario(sceneState());
    const auto found = named();
    if (found == scenarios_->scenarios().end()) return;
    // A copy: the edits below reach the mutation hook, whose save rewrites the list.
    const Scenario scenario = *found;
    scenarios_->setActive(scenario.id);

    const std::vector<PatchConfig> configs = scenario.configs.value_or(std::vector<PatchConfig>{});
    // Stopped first, so that no patch the scenario keeps silent is heard with another's configuration.
    for (const PatchConfig& config : configs)
        if (!config.running) stop(config.id);
    for (const PatchConfig& config : configs)
        if (GraphStore* patch = device(config.id)) patch->applyScene(config);
    for (const PatchConfig& config : configs)
        if (GraphStore* patch = device(config.id); patch && config.running && !patch->isRunning())
            start(config.id);
    if (scenario.hardware)
        for (const auto& patch : devices_) patch->applySceneHardware(*scenario.hardware);

    services_.ducking.migrateLegacy();
    services_.ducking.refresh(false);
    FWLog::info(FWLog::Category::graph, "Szenario angewendet: " + scenario.name);
}

UUID DevicesStore::recordNewScenario(std::string name, std::string icon) {
    const SceneState current = sceneState();
    return scenarios_->recordNew(std::move(name), std::move(icon), current.configs, current.hardware);
}

}  // namespace fw
