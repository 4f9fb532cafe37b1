// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "App/PatchModel/DeviceThemeColor.hpp"
#include "FerrowaveCore/Devices/ProcessTap.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"

namespace fw {
namespace {

// ["uid1", "uid2"]; [] when empty.
std::string quotedList(const std::vector<std::string>& items) {
    std::vector<std::string> quoted;
    for (const auto& item : items) quoted.push_back("\"" + item + "\"");
    return "[" + fmt::format("{}", fmt::join(quoted, ", ")) + "]";
}

FilterSlot newSlot(const AudioUnitDescriptor& descriptor) {
    return FilterSlot{.descriptor = descriptor};
}

RouteConfig untouchedRoute() {
    return RouteConfig{};
}

}  // namespace

// --- Construction -----------------------------------------------------------------------------------

GraphStore::GraphStore(std::string name, bool seedDefaults, GraphStoreServices services)
    : services_(services),
      id_(UUID::random()),
      name_(std::move(name)),
      laneRoutesMigrated_(true),
      seedDefaults_(seedDefaults) {
    if (seedDefaults_) {
        chains_.push_back(FilterChain{
            .name = localized("Stimme"),
            .slots = {newSlot(AudioUnitDescriptor::highPass()),
                      newSlot(AudioUnitDescriptor::voiceIsolation())},
        });
    }
    ensureOwnDeviceSink();
}

GraphStore::GraphStore(const PatchConfig& config, GraphStoreServices services)
    : services_(services), id_(config.id), name_(config.name), shouldAutoResume_(config.running) {
    sources_ = config.sources;
    sinks_ = loopbackSafeSinks(config);

    for (const auto& chain : config.chains) chains_.push_back(FilterChain::restored(chain));
    // Slots from before chains existed become one chain that every source runs through.
    if (chains_.empty() && !config.filters.empty()) {
        FilterChain legacy{.name = localized("Filter")};
        for (const auto& filter : config.filters) legacy.slots.push_back(FilterSlot::restored(filter));
        for (auto& source : sources_) source.chainID = legacy.id;
        chains_.push_back(std::move(legacy));
    }

    // The observers run as for a change from the defaults: no engine and no hook exist yet, so this
    // amounts to the volume sound and the virtual device's volume.
    setOutputGain(config.outputGain);
    setOutputMuted(config.outputMuted);

    routes_ = config.routes;
    linkGroups_ = config.linkGroups;
    exclusiveRestoreUIDs_ = config.exclusiveRestoreUIDs;

    std::vector<std::string> exclusive;
    for (const auto& sink : sinks_)
        if (sink.exclusiveWhenConnected) exclusive.push_back(sink.uid);
    FWLog::debug(FWLog::Category::graph,
                 fmt::format("load[{}]: exklusiv={} restore={}", name_, quotedList(exclusive),
                             quotedList(exclusiveRestoreUIDs_.value_or(std::vector<std::string>{}))));

    routesMigrated_ = config.routesMigrated || !config.routes.empty();
    laneRoutesMigrated_ = config.laneRoutesMigrated;
    iconName_ = config.icon.value_or("waveform");
    colorKey_ = config.color && deviceThemeColorFromRaw(*config.color) ? *config.color : "teal";

    ensureOwnDeviceSink();
    migrateLaneRoutesIfNeeded();
}

// Destruction releases the state only: the device store stops a patch before it lets it go, and
// pending work finds the store gone through its weak reference.
GraphStore::~GraphStore() = default;

void GraphStore::ensureOwnDeviceSink() {
    const std::string own = ownDeviceUID();
    const auto found =
        std::find_if(sinks_.begin(), sinks_.end(), [&](const PatchEndpoint& s) { return s.uid == own; });
    if (found != sinks_.end()) {
        found->enabled = true;
        found->connected = true;
        return;
    }
    sinks_.push_back(PatchEndpoint{.uid = own, .kind = PatchEndpoint::Kind::device, .displayName = name_});
}

void GraphStore::migrateLaneRoutesIfNeeded() {
    if (laneRoutesMigrated_) return;
    laneRoutesMigrated_ = true;
    const std::string own = ownDeviceUID();

    for (const auto& source : sources_) {
        if (!source.laneIndex) continue;
        const int lane = *source.laneIndex;
        RouteConfig route = untouchedRoute();
        route.toUID = own;
        route.toPair = lane;
        if (source.chainID && chainIndex(*source.chainID)) {
            const UUID chain = *source.chainID;
            const bool exists = std::any_of(routes_.begin(), routes_.end(), [&](const RouteConfig& r) {
                return r.fromChain == chain && !r.fromPair && r.toUID == own && r.toPair == lane;
            });
            if (exists) continue;
            route.fromChain = chain;
        } else {
            const bool exists = std::any_of(routes_.begin(), routes_.end(), [&](const RouteConfig& r) {
                return r.fromSource == source.uid && !r.fromPair && r.toUID == own && r.toPair == lane;
            });
            if (exists) continue;
            route.fromSource = source.uid;
        }
        routes_.push_back(std::move(route));
    }

    for (const auto& sink : sinks_) {
        if (sink.uid == own || !sink.laneIndex) continue;
        const int lane = *sink.laneIndex;
        // A sink fed directly, or already fed by its lane, keeps its routes.
        const bool fed = std::any_of(routes_.begin(), routes_.end(), [&](const RouteConfig& r) {
            return r.toUID == sink.uid && (!r.fromPair || *r.fromPair == lane);
        });
        if (fed) continue;
        RouteConfig route = untouchedRoute();
        route.fromPair = lane;
        route.toUID = sink.uid;
        routes_.push_back(std::move(route));
    }
}

// --- Published properties with work of their own --------------------------------------------------------

void GraphStore::setName(std::string name) {
    name_ = std::move(name);
    notifyMutation();
    nameChanged(name_);
    publishedChanged();
}

void GraphStore::setIsBypassed(bool bypassed) {
    isBypassed_ = bypassed;
    applyBypasses();
    bypassedChanged(isBypassed_);
    publishedChanged();
}

void GraphStore::setChains(std::vector<FilterChain> chains) {
    chains_ = std::move(chains);
    notifyMutation();
    chainsChanged(chains_);
    publishedChanged();
}

void GraphStore::setIconName(std::string iconName) {
    iconName_ = std::move(iconName);
    notifyMutation();
    iconNameChanged(iconName_);
    publishedChanged();
}

void GraphStore::setColorKey(std::string colorKey) {
    colorKey_ = std::move(colorKey);
    notifyMutation();
    colorKeyChanged(colorKey_);
    publishedChanged();
}

void GraphStore::setOutputHWMuted(Flags muted) {
    const bool changed = muted != outputHWMuted_;
    outputHWMuted_ = std::move(muted);
    if (changed && engine_) engine_->applyMatrixRoutes(resolveRoutes());
    outputHWMutedChanged(outputHWMuted_);
    publishedChanged();
}

void GraphStore::setInputHWMuted(Flags muted) {
    const bool changed = muted != inputHWMuted_;
    inputHWMuted_ = std::move(muted);
    if (changed) applySourceGains();
    inputHWMutedChanged(inputHWMuted_);
    publishedChanged();
}

// --- Helpers --------------------------------------------------------------------------------------------

std::string GraphStore::ownDeviceUID() const {
    return "FW-" + id_.uuidString();
}

void GraphStore::notifyMutation() const {
    if (onMutation_) onMutation_();
}

std::string GraphStore::tagged(std::string_view tag) const {
    return fmt::format("{}[{}]", tag, name_);
}

const PatchEndpoint* GraphStore::source(std::string_view uid) const {
    const auto found =
        std::find_if(sources_.begin(), sources_.end(), [&](const PatchEndpoint& e) { return e.uid == uid; });
    return found == sources_.end() ? nullptr : &*found;
}

const PatchEndpoint* GraphStore::sink(std::string_view uid) const {
    const auto found =
        std::find_if(sinks_.begin(), sinks_.end(), [&](const PatchEndpoint& e) { return e.uid == uid; });
    return found == sinks_.end() ? nullptr : &*found;
}

std::optional<int> GraphStore::chainIndex(const UUID& chainID) const {
    const auto found =
        std::find_if(chains_.begin(), chains_.end(), [&](const FilterChain& c) { return c.id == chainID; });
    if (found == chains_.end()) return std::nullopt;
    return static_cast<int>(found - chains_.begin());
}

float GraphStore::outputTarget() const {
    return outputMuted_ ? 0.0f : outputGain_;
}

}  // namespace fw
