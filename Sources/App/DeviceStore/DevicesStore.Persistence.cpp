// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/DevicesStore.hpp"

#include <chrono>

#include "App/Ducking/DuckCoordination.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {
namespace {

constexpr auto saveDelay = std::chrono::milliseconds(500);
constexpr const char* defaultPatchName = "Chat Clean";

}  // namespace

void DevicesStore::load() {
    std::vector<std::unique_ptr<GraphStore>> devices;
    // Missing and unreadable alike start from the default patch; the file keeps an unreadable one.
    if (const auto data = file_.read()) {
        std::vector<PatchConfig> configs;
        std::string problem;
        try {
            configs = JsonCoding::decode<std::vector<PatchConfig>>(Json::parse(data->begin(), data->end()));
            if (configs.empty()) problem = "keine Geräte";
        } catch (const Json::exception& error) {
            problem = JsonCoding::decodingError(error).description();
        } catch (const DecodingError& error) {
            problem = error.description();
        }
        if (problem.empty()) {
            for (const auto& config : configs) devices.push_back(makePatch(config));
        } else {
            file_.setAside(problem);
        }
    }
    if (devices.empty()) devices.push_back(makePatch(defaultPatchName, true));
    for (const auto& patch : devices) wire(*patch);
    setDevices(std::move(devices), [this] { replaced(0); });

    services_.ducking.setDevices(this);
    services_.ducking.migrateLegacy();
    services_.ducking.refresh(false);
    setSelectedID(devices_.front()->id());
}

void DevicesStore::scheduleSave() {
    saveTask_.cancel();
    saveTask_ = DispatchQueue::main().asyncAfter(saveDelay, [weak = weakRef()] {
        if (DevicesStore* self = weak.get()) self->save();
    });
}

void DevicesStore::save() {
    if (savingDisabled_) return;
    const SceneState state = sceneState();
    scenarios_->recordActive(state.configs, state.hardware);
    // A failed write is logged by the file and leaves it as it was; the driver follows regardless.
    file_.write(JsonCoding::encode(state.configs));
    syncDriverDevices(0);
}

DevicesStore::SceneState DevicesStore::sceneState() const {
    SceneState state;
    for (const auto& patch : devices_) {
        patch->captureSceneHardware(state.hardware);
        state.configs.push_back(patch->snapshot());
    }
    return state;
}

}  // namespace fw
