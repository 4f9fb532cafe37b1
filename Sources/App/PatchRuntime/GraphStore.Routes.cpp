// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "AudioEngine/AudioUnitNode.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"

namespace fw {
namespace {

using Channel = MatrixRoute::Channel;

// Below 0, or not a finite number, counts as 0: a gain read from a file never inverts or blows up a mix.
float nonNegative(float value) {
    return std::isfinite(value) && value > 0 ? value : 0.0f;
}

float clamp01(float value) {
    return value >= 0 ? std::min(value, 1.0f) : 0.0f;
}

// Any word other than "left" and "right" counts as "both".
Channel channelOf(const std::string& word) {
    if (word == RouteConfig::left) return Channel::left;
    if (word == RouteConfig::right) return Channel::right;
    return Channel::both;
}

// Source channel → target channel. "both" to "both" keeps the sides apart; "both" on one end only
// fans out to, or sums into, the single side of the other.
std::vector<std::pair<Channel, Channel>> crosspoints(Channel from, Channel to) {
    if (from == Channel::both && to == Channel::both)
        return {{Channel::left, Channel::left}, {Channel::right, Channel::right}};
    std::vector<std::pair<Channel, Channel>> result;
    for (const Channel f :
         from == Channel::both ? std::vector{Channel::left, Channel::right} : std::vector{from})
        for (const Channel t :
             to == Channel::both ? std::vector{Channel::left, Channel::right} : std::vector{to})
            result.emplace_back(f, t);
    return result;
}

int indexOf(const std::vector<std::string>& list, const std::string& uid) {
    const auto found = std::find(list.begin(), list.end(), uid);
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

}  // namespace

// --- Route resolution -----------------------------------------------------------------------------------

bool GraphStore::outputMuteGated(std::string_view sinkUID) const {
    if (sinkUID == ownDeviceUID()) return false;
    const OutputControls* controls = hardware_.outputControls(sinkUID);
    return controls && controls->muted.value_or(false);
}

std::vector<MatrixRoute> GraphStore::resolveRoutes() const {
    struct Target {
        int index;
        float gainL, gainR;
        float gate;
        float group;
    };
    // What every route into `uid` shares: its position among the engine's outputs, the sink's channel
    // gains, whether the sink lets sound through, and its link group's factor.
    const auto target = [this](const RouteConfig& route) -> std::optional<Target> {
        const int index = indexOf(run_.layout().matrixSinkUIDs, route.toUID);
        if (index < 0) return std::nullopt;
        const PatchEndpoint* s = sink(route.toUID);
        const bool silenced = route.muted || (s && (!s->enabled || s->muted)) || outputMuteGated(route.toUID);
        const auto group = linkGroup(route.toUID);
        const auto [gainL, gainR] = s ? playedMixGains(*s) : std::array{1.0f, 1.0f};
        return Target{
            .index = index,
            .gainL = nonNegative(gainL),
            .gainR = nonNegative(gainR),
            .gate = silenced ? 0.0f : 1.0f,
            .group = !group         ? 1.0f
                     : group->muted ? 0.0f
                                    : nonNegative(run_.playedGain(*group)),
        };
    };

    // The crosspoints of one route from a bus, with the chain's factor when the bus is a chain's.
    const auto crosspointsOf = [&](int bus, float chainFactor, const RouteConfig& route, const auto& emit) {
        const auto t = target(route);
        if (!t) return;
        const int pair = std::max(route.toPair, 0);
        const float pairFactor =
            isPairMuted(route.toUID, pair)
                ? 0.0f
                : run_.previewed(PatchRun::GainPreview::Of::pair, route.toUID, pair).value_or(pairGain(route.toUID, pair));
        const float factor = chainFactor * (pairFactor * nonNegative(run_.playedGain(route)) * t->gate) * t->group;
        for (const auto& [from, to] : crosspoints(channelOf(route.fromChannel), channelOf(route.toChannel)))
            emit(MatrixRoute{
                .busIndex = bus,
                .fromChannel = from,
                .targetIndex = t->index,
                .targetPair = pair,
                .toChannel = to,
                .gain = factor * (to == Channel::left ? t->gainL : t->gainR),
            });
    };

    // The engine keeps one gain per matrix cell: every way that reaches a cell adds to it.
    std::vector<MatrixRoute> resolved;
    std::map<std::tuple<int, int, int, int, int>, std::size_t> cells;
    const auto add = [&](const MatrixRoute& x) {
        const auto [cell, added] = cells.try_emplace(
            {x.busIndex, static_cast<int>(x.fromChannel), x.targetIndex, x.targetPair, static_cast<int>(x.toChannel)},
            resolved.size());
        if (added)
            resolved.push_back(x);
        else
            resolved[cell->second].gain += x.gain;
    };

    const auto& routes = document_.routes();
    const Routing::Plan plan = Routing::plan(document_);
    for (const auto& way : plan.ways) {
        int bus = -1;
        float chainFactor = 1.0f;
        if (way.chain) {
            // A chain added since the engine was built has no bus of its own yet; the others keep theirs.
            const auto found = run_.layout().chainBuses.find(*way.chain);
            const auto index = chainIndex(*way.chain);
            if (found == run_.layout().chainBuses.end() || !index) continue;
            bus = found->second;
            const FilterChain& chain = document_.chains()[static_cast<std::size_t>(*index)];
            chainFactor = nonNegative(run_.previewed(PatchRun::GainPreview::Of::chain, chain.id).value_or(chain.gain));
        } else if (way.source) {
            // A source without a bus of its own feeds a chain, is no engine source or came after the last rebuild.
            const auto found = run_.layout().directBuses.find(*way.source);
            if (found == run_.layout().directBuses.end()) continue;
            bus = found->second;
        } else {
            continue;
        }
        const RouteConfig& route = routes[way.route];
        if (!way.monitor) {
            crosspointsOf(bus, chainFactor, route, add);
            continue;
        }
        // Through a lane: what reaches the own device's pair goes on to the monitor route's target, which
        // adds its own gain, gate, group and channel gains; not the target pair's gain, which the lane has.
        const RouteConfig& monitor = routes[*way.monitor];
        const auto t = target(monitor);
        if (!t) continue;
        const float laneFactor = nonNegative(run_.playedGain(monitor)) * t->gate * t->group;
        crosspointsOf(bus, chainFactor, route, [&](MatrixRoute x) {
            x.targetIndex = t->index;
            x.targetPair = std::max(monitor.toPair, 0);
            x.gain = laneFactor * x.gain * (x.toChannel == Channel::right ? t->gainR : t->gainL);
            add(x);
        });
    }
    refuseLoopbackCircles(resolved);
    return resolved;
}

void GraphStore::refuseLoopbackCircles(std::vector<MatrixRoute>& crosspoints) const {
    // What each bus carries of the loopback devices the patch reads: a device's own bus, and its chain's.
    const auto& layout = run_.layout();
    std::map<int, std::vector<std::string>> carried;
    for (const auto& s : document_.sources()) {
        if (!PatchDocument::isLoopbackDevice(s.uid)) continue;
        if (const auto direct = layout.directBuses.find(s.uid); direct != layout.directBuses.end())
            carried[direct->second].push_back(s.uid);
        if (s.chainID)
            if (const auto chain = layout.chainBuses.find(*s.chainID); chain != layout.chainBuses.end())
                carried[chain->second].push_back(s.uid);
    }
    // A loopback device hands back what it is played: no bus carries a device's sound into a device from
    // which it would come back to the first — the device itself, or one the patch or the program's other
    // patches carry on to it, directly, through a chain or forwarded by a lane.
    const LoopbackFlows alone;
    const LoopbackFlows& others = services_.loopbackFlows ? *services_.loopbackFlows : alone;
    std::set<LoopbackFlows::Flow> flows;
    std::set<LoopbackFlows::Flow> refused;
    std::erase_if(crosspoints, [&](const MatrixRoute& crosspoint) {
        if (crosspoint.targetIndex < 0 || crosspoint.targetIndex >= static_cast<int>(layout.matrixSinkUIDs.size()))
            return false;
        const std::string& into = layout.matrixSinkUIDs[static_cast<std::size_t>(crosspoint.targetIndex)];
        const auto from = carried.find(crosspoint.busIndex);
        if (from == carried.end() || !PatchDocument::isLoopbackDevice(into)) return false;
        bool refuse = false;
        for (const std::string& device : from->second)
            if (others.closesCircle(id(), device, into, flows)) {
                refused.insert({device, into});
                refuse = true;
            }
        if (!refuse)
            for (const std::string& device : from->second) flows.insert({device, into});
        return refuse;
    });
    // Each refusal is logged once while it stays.
    for (const auto& flow : refused) {
        if (refusedFlows_.contains(flow)) continue;
        FWLog::warn(FWLog::Category::graph,
                    flow.from == flow.into
                        ? fmt::format("Patch \"{}\": Routen von {} auf sich selbst verworfen (Rückkopplung)", name(),
                                      flow.from)
                        : fmt::format("Patch \"{}\": Routen von {} nach {} verworfen (Rückkopplung über andere Patches)",
                                      name(), flow.from, flow.into));
    }
    refusedFlows_ = std::move(refused);
    if (services_.loopbackFlows) services_.loopbackFlows->publish(id(), std::move(flows));
}

void GraphStore::loopbackFlowsChanged() {
    const bool refusedForOthers = std::any_of(refusedFlows_.begin(), refusedFlows_.end(),
                                              [](const LoopbackFlows::Flow& flow) { return flow.from != flow.into; });
    if (refusedForOthers && run_.engine()) run_.engine()->applyMatrixRoutes(resolveRoutes());
}

void GraphStore::withdrawLoopbackFlows() {
    std::erase_if(refusedFlows_, [](const LoopbackFlows::Flow& flow) { return flow.from != flow.into; });
    if (services_.loopbackFlows) services_.loopbackFlows->publish(id(), {});
}


// --- Per-source settings --------------------------------------------------------------------------------

std::vector<std::string> GraphStore::liveSourceOrder() const {
    std::vector<std::string> order = engineSourceUIDs();
    order.insert(order.end(), activeTapBundleIDs_.begin(), activeTapBundleIDs_.end());
    return order;
}

std::vector<const PatchEndpoint*> GraphStore::liveSources() const {
    // Every source by uid, namesakes in list order: each run of a uid starts with the one source() finds.
    const auto& sources = document_.sources();
    std::vector<const PatchEndpoint*> byUID;
    byUID.reserve(sources.size());
    for (const auto& s : sources) byUID.push_back(&s);
    const auto lessUID = [](const PatchEndpoint* a, const PatchEndpoint* b) { return a->uid < b->uid; };
    std::stable_sort(byUID.begin(), byUID.end(), lessUID);

    std::vector<const PatchEndpoint*> live;
    live.reserve(byUID.size() + activeTapBundleIDs_.size());
    const PatchEndpoint* first = nullptr;
    for (const PatchEndpoint* s : byUID) {
        if (!first || first->uid != s->uid) first = s;
        if (s->kind == PatchEndpoint::Kind::device) live.push_back(first);
    }
    for (const auto& uid : activeTapBundleIDs_) {
        const auto found = std::lower_bound(byUID.begin(), byUID.end(), uid,
                                            [](const PatchEndpoint* s, const std::string& u) { return s->uid < u; });
        live.push_back(found != byUID.end() && (*found)->uid == uid ? *found : nullptr);
    }
    return live;
}

std::array<float, 2> GraphStore::effectiveGainPair(std::string_view sourceUID) const {
    return gainPair(source(sourceUID));
}

std::array<float, 2> GraphStore::gainPair(const PatchEndpoint* s) const {
    if (!s) return {1.0f, 1.0f};
    if (!s->enabled || !s->connected || s->muted) return {0.0f, 0.0f};
    if (const InputControls* controls = hardware_.inputControls(s->uid);
        controls && controls->muted.value_or(false))
        return {0.0f, 0.0f};
    const auto group = linkGroup(s->uid);
    const float g = !group ? 1.0f : group->muted ? 0.0f : nonNegative(run_.playedGain(*group));
    // The source's own gains are kept in range by its editors and passed on as they are.
    using Of = PatchRun::GainPreview::Of;
    if (const auto previewed = run_.previewed(Of::source, s->uid)) return {*previewed * g, *previewed * g};
    const float left = run_.previewed(Of::sourceChannel, s->uid, 0).value_or(s->gainL);
    const float right = run_.previewed(Of::sourceChannel, s->uid, 1).value_or(s->gainR);
    return {left * g, right * g};
}

InputBridge::DuckSetting GraphStore::duckSetting(std::string_view sourceUID,
                                                 const std::vector<std::string>& order) const {
    const std::uint64_t mask = run_.sourceDuckMask(std::string(sourceUID));
    InputBridge::DuckSetting neutral{.control = -1, .threshold = 0.05f, .floor = 1.0f, .externalMask = mask};

    const PatchEndpoint* s = source(sourceUID);
    if (!s || !s->duckControlUID || *s->duckControlUID == sourceUID || !(s->duckAmount > 0)) return neutral;
    const int control = indexOf(order, *s->duckControlUID);
    if (control < 0) return neutral;
    // An amount of 1 lowers by 30 dB.
    const float floor = std::pow(10.0f, std::min(s->duckAmount, 1.0f) * -30.0f / 20.0f);
    return {.control = control, .threshold = clamp01(s->duckThreshold), .floor = floor, .externalMask = mask};
}

InputBridge::AGCSetting GraphStore::agcSetting(std::string_view sourceUID) const {
    const PatchEndpoint* s = source(sourceUID);
    if (!s) return {.enabled = false, .target = 0.3f};
    const float target = run_.previewed(PatchRun::GainPreview::Of::levellingTarget, s->uid).value_or(s->agcTarget);
    return {.enabled = s->agcEnabled, .target = clamp01(target)};
}

std::optional<std::string> GraphStore::echoOutputUID(std::string_view sourceUID) const {
    const PatchEndpoint* s = source(sourceUID);
    if (s && s->echoOutputUID) return s->echoOutputUID;
    return defaultOutputUID();
}

std::optional<std::string> GraphStore::defaultOutputUID() const { return AudioDeviceLister::defaultOutputUID(); }

std::optional<PatchEngine::EchoReferenceConfig> GraphStore::echoReferenceConfig(
    const std::vector<std::string>& sourceUIDs) const {
    const auto first = std::find_if(document_.sources().begin(), document_.sources().end(), [&](const PatchEndpoint& s) {
        return s.kind == PatchEndpoint::Kind::device && s.echoCancelEnabled &&
               std::find(sourceUIDs.begin(), sourceUIDs.end(), s.uid) != sourceUIDs.end();
    });
    if (first == document_.sources().end()) return std::nullopt;
    auto output = echoOutputUID(first->uid);
    if (!output) return std::nullopt;
    return PatchEngine::EchoReferenceConfig{.micUID = first->uid, .outputUID = std::move(*output)};
}

// --- Pushing the settings into the running engine --------------------------------------------------------

void GraphStore::applySourceGains() {
    if (!run_.engine()) return;
    // Looked up once for all sources: a fader move sends every gain, and finding each by its uid
    // would cost the square of the sources.
    const auto live = liveSources();
    std::vector<float> gains;
    gains.reserve(2 * live.size());
    for (const PatchEndpoint* s : live) {
        const auto pair = gainPair(s);
        gains.insert(gains.end(), pair.begin(), pair.end());
    }
    run_.engine()->setSourceGains(std::move(gains));
}

void GraphStore::applySourceDucks() {
    if (!run_.engine()) return;
    const auto order = liveSourceOrder();
    std::vector<InputBridge::DuckSetting> ducks;
    for (const auto& uid : order) ducks.push_back(duckSetting(uid, order));
    run_.engine()->setSourceDucks(std::move(ducks));
}

void GraphStore::applySourceAGC() {
    if (!run_.engine()) return;
    std::vector<InputBridge::AGCSetting> settings;
    for (const auto& uid : liveSourceOrder()) settings.push_back(agcSetting(uid));
    run_.engine()->setSourceAGC(std::move(settings));
}

void GraphStore::applyBypasses() {
    for (const auto& chain : document_.chains())
        for (const auto& slot : chain.slots)
            if (slot.unit)
                slot.unit->audioUnit()->setShouldBypassEffect(bypassRule(chain, slot));
}

void GraphStore::clearLegacyDuck(std::string_view sourceUID) {
    const auto scope = edit();
    const auto found = std::find_if(document_.sources().begin(), document_.sources().end(),
                                    [&](const PatchEndpoint& s) { return s.uid == sourceUID; });
    if (found == document_.sources().end() || !found->duckControlUID) return;
    auto sources = document_.sources();
    sources[static_cast<std::size_t>(found - document_.sources().begin())].duckControlUID.reset();
    setSources(std::move(sources));
    applySourceDucks();
    notifyMutation();
}

}  // namespace fw
