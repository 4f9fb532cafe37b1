// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/DevicesStore.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include "App/PatchRuntime/GraphStore.hpp"
#include "FerrowaveCore/Devices/DriverProbe.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {
namespace {

/// Time for the audio server to publish or withdraw the virtual devices before the patches look again.
constexpr auto settleDelay = std::chrono::milliseconds(1500);
constexpr auto retryDelay = std::chrono::seconds(2);
constexpr int lastRetry = 5;

using DriverDevice = DevicesStore::DriverDevice;

/// The driver's list, each entry reduced to its uid and name; nothing when it holds no list.
std::optional<std::vector<DriverDevice>> driverList() {
    const auto config = DriverProbe::config();
    if (!config) return std::nullopt;
    const auto devices = config->find("devices");
    if (devices == config->end() || !devices->second.array()) return std::nullopt;
    std::vector<DriverDevice> list;
    for (const PlistValue& entry : *devices->second.array()) {
        if (!entry.dictionary()) return std::nullopt;
        const PlistValue* uid = entry.find("uid");
        const PlistValue* name = entry.find("name");
        list.push_back({uid ? uid->string().value_or("") : "", name ? name->string().value_or("") : ""});
    }
    return list;
}

PlistDictionary driverConfig(const std::vector<DriverDevice>& list) {
    PlistArray devices;
    for (const auto& entry : list)
        devices.push_back(PlistDictionary{{"uid", entry.uid}, {"name", entry.name}});
    return {{"devices", std::move(devices)}};
}

/// The uids that came or went between the two lists.
std::set<std::string> changedUIDs(const std::vector<DriverDevice>& previous,
                                  const std::vector<DriverDevice>& wanted) {
    std::set<std::string> before, after, changed;
    for (const auto& entry : previous)
        if (!entry.uid.empty()) before.insert(entry.uid);
    for (const auto& entry : wanted) after.insert(entry.uid);
    std::ranges::set_symmetric_difference(before, after, std::inserter(changed, changed.end()));
    return changed;
}

bool usesAny(const GraphStore& patch, const std::set<std::string>& uids) {
    const auto listed = [&](const PatchEndpoint& endpoint) { return uids.contains(endpoint.uid); };
    return uids.contains(patch.ownDeviceUID()) || std::ranges::any_of(patch.sources(), listed) ||
           std::ranges::any_of(patch.sinks(), listed);
}

}  // namespace

std::vector<DevicesStore::DriverDevice> DevicesStore::wantedDriverDevices() const {
    std::vector<DriverDevice> wanted;
    for (std::size_t i = 0; i < std::min(devices_.size(), maxDriverDevices); ++i)
        wanted.push_back({devices_[i]->ownDeviceUID(), devices_[i]->name()});
    return wanted;
}

/// What one publication found and did; made on the save queue, handled on the main queue.
struct DevicesStore::DriverPublication {
    std::vector<DriverDevice> wanted;
    /// A publication asked later reached the driver first (one at once, at quit): this one did nothing.
    bool overtaken = false;
    /// The driver held the list already.
    bool unchanged = false;
    bool written = false;
    /// The driver's plug-in was there.
    bool loaded = false;
    std::set<std::string> changed;
};

namespace {

/// Reads the driver's list and writes `wanted` when it differs. Thread: the save queue (or the main
/// queue at quit); the hardware layer takes its own locks.
DevicesStore::DriverPublication publish(std::vector<DriverDevice> wanted, const std::vector<DriverDevice>& last) {
    DevicesStore::DriverPublication result;
    const auto held = driverList();
    result.loaded = DriverProbe::plugInObjectID() != kAudioObjectUnknown;
    if (held == wanted) {
        result.unchanged = true;
    } else {
        result.changed = changedUIDs(held.value_or(last), wanted);
        result.written = result.loaded && DriverProbe::setConfig(driverConfig(wanted));
    }
    result.wanted = std::move(wanted);
    return result;
}

}  // namespace

void DevicesStore::syncDriverDevices(int attempt, bool now) {
    if (savingDisabled_) return;
    auto wanted = wantedDriverDevices();
    if (wanted == lastDriverSync_ || (!now && wanted == publishingDriverDevices_)) return;
    const std::uint64_t number = ++driverWrites_->asked;
    if (now) {
        DriverPublication publication;
        {
            std::lock_guard lock(driverWrites_->mutex);
            publication = publish(std::move(wanted), lastDriverSync_);
            driverWrites_->published = number;
        }
        return driverDevicesPublished(publication, attempt);
    }
    publishingDriverDevices_ = wanted;
    StoredFile::saveQueue().async([weak = weakRef(), writes = driverWrites_, number, wanted = std::move(wanted),
                                   last = lastDriverSync_, attempt]() mutable {
        DriverPublication publication;
        {
            std::lock_guard lock(writes->mutex);
            // Written over a newer list, this one would stay in the driver after the program has ended.
            if (writes->published > number) {
                publication.wanted = std::move(wanted);
                publication.overtaken = true;
            } else {
                publication = publish(std::move(wanted), last);
                writes->published = number;
            }
        }
        DispatchQueue::main().async([weak, publication = std::move(publication), attempt] {
            if (DevicesStore* self = weak.get()) self->driverDevicesPublished(publication, attempt);
        });
    });
}

void DevicesStore::driverDevicesPublished(const DriverPublication& publication, int attempt) {
    if (publishingDriverDevices_ == publication.wanted) publishingDriverDevices_.reset();
    if (publication.overtaken) return;
    const auto& wanted = publication.wanted;
    if (publication.unchanged) {
        lastDriverSync_ = wanted;
        FWLog::info(
            FWLog::Category::driverSync,
            fmt::format("ncfg unverändert ({} Geräte) — kein Write, kein Engine-Neustart", wanted.size()));
        return;
    }
    if (publication.written) {
        std::vector<std::string> names;
        for (const auto& entry : wanted) names.push_back(entry.name);
        FWLog::info(FWLog::Category::driverSync,
                    fmt::format("ncfg geschrieben — {} Geräte: {}", wanted.size(), fmt::join(names, ", ")));
        lastDriverSync_ = wanted;
        driverAbsenceLogged_ = false;
        DispatchQueue::main().asyncAfter(settleDelay, [weak = weakRef(), changed = publication.changed] {
            DevicesStore* self = weak.get();
            if (!self) return;
            const auto lists = self->readHardwareLists();
            self->refreshEveryPatch([&] {
                for (const auto& patch : self->devices_) {
                    patch->refresh(lists.devices, lists.programs);
                    if (!patch->isRunning() || !usesAny(*patch, changed)) continue;
                    FWLog::info(FWLog::Category::driverSync, "Engine-Neustart nach ncfg-Diff: " + patch->name());
                    patch->rebuild("ncfg-Diff-Restart");
                }
            });
        });
        return;
    }

    // Without the driver (not installed yet, or still loading) the patches simply have no virtual
    // device: an expected state, told once. A loaded driver that refuses the list is a fault.
    const bool loaded = publication.loaded;
    if (attempt >= lastRetry) {
        if (loaded)
            FWLog::error(FWLog::Category::driverSync,
                         "ncfg-Sync endgültig gescheitert — Treiber-Geräte laufen auf altem Storage-Stand "
                         "(UID-Drift möglich)");
        else if (!std::exchange(driverAbsenceLogged_, true))
            FWLog::info(FWLog::Category::driverSync,
                        "Treiber nicht geladen — die Patches laufen ohne virtuelle Geräte, bis er da ist");
        return;
    }
    const std::string retry = fmt::format("ncfg-Write fehlgeschlagen (Treiber geladen: {}) — Retry {}/{}", loaded,
                                          attempt + 1, lastRetry);
    if (loaded)
        FWLog::warn(FWLog::Category::driverSync, retry);
    else
        FWLog::debug(FWLog::Category::driverSync, retry);
    DispatchQueue::main().asyncAfter(retryDelay, [weak = weakRef(), attempt] {
        if (DevicesStore* self = weak.get()) self->syncDriverDevices(attempt + 1);
    });
}

}  // namespace fw
