// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/WholeNumber.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using Category = FWLog::Category;

// A device within this many hertz of its held rate is left alone.
constexpr double kRateTolerance = 1.0;
// Another attempt on the same sink waits this long: a device that refuses is not hammered.
constexpr auto kHoldRetryInterval = 5s;
// Devices take a moment to run at a new rate before the patch is restarted on them.
constexpr Duration kSettleDelay = 400ms;

}  // namespace

// --- Held sample rates ---------------------------------------------------------------------------------

void GraphStore::enforceHeldSampleRates() {
    for (const auto& s : sinks_) {
        if (!s.holdSampleRate) continue;
        const auto device = outputDevice(s.uid);
        if (!device) continue;
        const double held = *s.holdSampleRate;
        const double current = device->sampleRate;
        const auto rates = DeviceSampleRate::available(device->id);
        if (!(current > 0) || std::abs(current - held) <= kRateTolerance ||
            std::find(rates.begin(), rates.end(), held) == rates.end())
            continue;
        const WallTime now = Clock::wallNow();
        if (const auto last = holdAttempts_.find(s.uid);
            last != holdAttempts_.end() && now - last->second < kHoldRetryInterval)
            continue;
        holdAttempts_[s.uid] = now;

        const bool set = DeviceSampleRate::set(device->id, held);
        FWLog::info(Category::hw,
                    fmt::format("48-kHz-Halten[{}]: {} → {} Hz {}", device->name, wholeNumber(current),
                                wholeNumber(held), set ? "gesetzt" : "abgelehnt"));
        settleAfterRateChange();
    }
}

void GraphStore::settleAfterRateChange() {
    DispatchQueue::main().asyncAfter(kSettleDelay, [weak = weakRef()] {
        GraphStore* self = weak.get();
        if (self && self->isRunning()) self->rebuild("Sample-Rate-Wechsel");
    });
}

// --- Exclusive outputs -----------------------------------------------------------------------------------

void GraphStore::enforceExclusiveOutputs() {
    const auto present = [this](const PatchEndpoint& s) { return outputDevice(s.uid).has_value(); };
    const auto exclusive = std::find_if(sinks_.begin(), sinks_.end(), [&](const PatchEndpoint& s) {
        return s.exclusiveWhenConnected && present(s);
    });

    if (exclusive == sinks_.end()) {
        if (!exclusiveRestoreUIDs_) return;
        const std::vector<std::string> restore = std::move(*exclusiveRestoreUIDs_);
        exclusiveRestoreUIDs_.reset();
        for (const auto& uid : restore) setSinkEnabled(uid, true);
        FWLog::info(Category::graph,
                    fmt::format("Exklusiv[{}]: getrennt — {} Ausgänge wieder an", name_, restore.size()));
        notifyMutation();
        return;
    }
    // Active already: sinks the user switched on meanwhile stay on.
    if (exclusiveRestoreUIDs_) return;

    const std::string exclusiveUID = exclusive->uid;
    const std::string label = exclusive->displayName.value_or(exclusiveUID);
    const std::string own = ownDeviceUID();
    std::vector<std::string> others;
    for (const auto& s : sinks_)
        if (s.enabled && s.uid != exclusiveUID && s.uid != own) others.push_back(s.uid);
    // Remembered before anything is switched, so a rebuild on the way finds the state active.
    exclusiveRestoreUIDs_ = others;
    for (const auto& uid : others) setSinkEnabled(uid, false);
    if (const PatchEndpoint* e = sink(exclusiveUID); e && !e->enabled) setSinkEnabled(exclusiveUID, true);
    FWLog::info(Category::graph,
                fmt::format("Exklusiv[{}]: {} verbunden — {} Ausgänge aus", name_, label, others.size()));
    notifyMutation();
}

}  // namespace fw
