// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/DevicesStore.hpp"

#include <algorithm>

#include "App/Ducking/DuckCoordination.hpp"
#include "App/EffectEditors/AUEditor.hpp"
#include "App/HardwareControl/HardwareDSPService.hpp"
#include "App/PatchModel/DeviceThemeColor.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/Localization.hpp"

namespace fw {

// Edits the list of patches: adding, copying, moving, removing and replacing them. Each edit moves
// `devices_` into a local vector, changes that and hands it to `setDevices`, which rebuilds the ID
// index before running the callback that reports the changed position. Between the move and that
// call `devices_` is empty, so sizes and indices are read beforehand. New patches are wired before
// they join the list, and single edits end in `listChanged`, which schedules the delayed save.
void DevicesStore::listChanged(bool refreshDucking) {
    bumpControlRevision();
    scheduleSave();
    if (refreshDucking) services_.ducking.refresh(false);
}

void DevicesStore::addDevice() {
    const std::size_t n = devices_.size();
    // Numbered from the current count: with three patches the new one is number 4 and takes colour
    // index 3, wrapped at the end of the palette.
    auto patch = makePatch(localizedFormat("Virtuelles Gerät %lld", static_cast<long long>(n + 1)), false);
    // Not wired yet, so the colour saves nothing.
    patch->setColorKey(std::string(toRaw(allDeviceThemeColors[n % allDeviceThemeColors.size()])));
    wire(*patch);
    patch->requestMicAndRefresh();
    const UUID id = patch->id();
    auto devices = std::move(devices_);
    devices.push_back(std::move(patch));
    // The callback runs once the new list is in place, so the last index is the new patch.
    setDevices(std::move(devices), [this] { patchInserted(devices_.size() - 1); });
    setSelectedID(id);
    listChanged(true);
}

void DevicesStore::duplicate(const UUID& id) {
    const GraphStore* original = device(id);
    if (!original) return;
    PatchConfig config = original->snapshot();
    // Set before the loop, which points the duck targets at this new ID.
    config.id = UUID::random();
    // A copied rule would duck alongside the original's; it starts switched off, aimed at the copy.
    for (auto& source : config.sources) {
        if (!source.duckRule) continue;
        source.duckRule->id = UUID::random();
        source.duckRule->enabled = false;
        for (auto& target : source.duckRule->targets) target = target.replacingPatch(id, config.id);
    }
    config.name += localized(" Kopie");
    auto copy = makePatch(config);
    wire(*copy);
    copy->requestMicAndRefresh();
    const UUID copyID = copy->id();
    // Looked up again: the refresh above may have changed the list.
    const auto at = indexOf(id);
    // An original at index 1 puts its copy at 2; if the original has gone, the copy goes last.
    const std::size_t inserted = at ? *at + 1 : devices_.size();
    auto devices = std::move(devices_);
    devices.insert(devices.begin() + static_cast<std::ptrdiff_t>(inserted), std::move(copy));
    setDevices(std::move(devices), [this, inserted] { patchInserted(inserted); });
    setSelectedID(copyID);
    listChanged(true);
}

void DevicesStore::moveDevice(const UUID& id, const UUID& target) {
    if (id == target) return;
    const auto from = indexOf(id);
    const auto to = indexOf(target);
    if (!from || !to) return;
    auto devices = std::move(devices_);
    const auto first = devices.begin();
    // The patch ends up at the target's old index: in A B C D, moving A onto C gives B C A D, and
    // moving C onto A gives C A B D.
    if (*from < *to)
        std::rotate(first + *from, first + *from + 1, first + *to + 1);
    else
        std::rotate(first + *to, first + *from, first + *from + 1);
    setDevices(std::move(devices), [this, from = *from, to = *to] { patchMoved(from, to); });
    listChanged(false);
}

// The ID is taken by value because it is still compared after the patch that may own it is
// destroyed.
void DevicesStore::remove(UUID id) {
    const auto index = indexOf(id);
    if (!index) return;
    GraphStore& patch = *devices_[*index];
    patch.stop();
    patch.releaseHardwareDSPObservers();
    std::vector<std::shared_ptr<AudioUnitNode>> units;
    for (const auto& slot : patch.allFilterSlots())
        if (slot.unit) units.push_back(slot.unit);
    // Editors are closed while the patch and its units still exist.
    services_.patches.editors.close(units);

    childSubs_.erase(id);
    auto devices = std::move(devices_);
    // Destroyed after the list is published without it: nobody sees a patch that is gone.
    auto removed = std::move(devices[*index]);
    devices.erase(devices.begin() + static_cast<std::ptrdiff_t>(*index));
    setDevices(std::move(devices), [this, at = *index] { patchRemoved(at); });
    removed.reset();

    // Removing the last patch puts a fresh one in its place, which `addDevice` also selects.
    if (devices_.empty()) {
        addDevice();
    } else if (selectedID_ == id) {
        // The follower has slid into the freed index; removing index 2 of three selects index 1
        // instead.
        setSelectedID(devices_[std::min(*index, devices_.size() - 1)]->id());
    }
    listChanged(true);
}

void DevicesStore::replaceAllDevices(const std::vector<PatchConfig>& configs) {
    stopAll();
    // Cleared before wiring, which fills this map again; clearing later would drop the new
    // patches' subscriptions.
    childSubs_.clear();
    std::vector<std::unique_ptr<GraphStore>> devices;
    for (const auto& config : configs) devices.push_back(makePatch(config));
    for (const auto& patch : devices) wire(*patch);
    const std::size_t before = devices_.size();
    // Destroyed after the new list is published: views of the old patches let go of them first.
    auto old = std::move(devices_);
    setDevices(std::move(devices), [this, before] { replaced(before); });
    old.clear();
    services_.ducking.migrateLegacy();
    services_.ducking.refresh(false);
    // An empty import leaves nothing selected and adds no default patch.
    setSelectedID(devices_.empty() ? std::nullopt : std::optional(devices_.front()->id()));
    // The user's own patches again: the active scenario follows them from here.
    scenarios_->resumeRecording();
    scheduleSave();
}

// Stopping runs the patches' mutation hooks, so termination saves and disables saving before
// calling this.
void DevicesStore::stopAll() {
    for (const auto& patch : devices_) {
        patch->stop();
        patch->releaseHardwareDSPObservers();
    }
    services_.hardwareDSP.shutdown();
}

}  // namespace fw
