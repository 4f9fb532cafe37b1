// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/PatchView/CableList.hpp"

#include <algorithm>
#include <utility>

#include "App/PatchModel/LevelModel.hpp"

namespace fw::CableList {
namespace {

// Both tests below are strict, so a gain of exactly 0.001 is neither live nor silent: 0.0005 is
// silent, 0.002 is live, and 0.001 lies between the two.
constexpr float threshold = 0.001f;
bool live(float x) { return x > threshold; }
bool silent(float x) { return x < threshold; }

using Kind = ElementRef::Kind;
using End = PortRef::End;
// These names are positional. The number is a place in the patch's sources or chains, a lane's own
// number or, for outputs, a place among the visible sinks; an index into all sinks would name the
// wrong card once the own device's sink stands before it.
std::string sourceOut(int i) { return PortRef::key(Kind::source, i, End::out); }
std::string chainIn(int i) { return PortRef::key(Kind::chain, i, End::in); }
std::string chainOut(int i) { return PortRef::key(Kind::chain, i, End::out); }
std::string outputIn(int j) { return PortRef::key(Kind::output, j, End::in); }
std::string laneIn(int p) { return PortRef::key(Kind::lane, p, End::in); }
std::string laneOut(int p) { return PortRef::key(Kind::lane, p, End::out); }

/// A program carries two channels; a device as many as it has, and two while it is not there to ask.
bool isStereo(const PatchSnapshot& patch, const PatchEndpoint& source) {
    if (source.kind == PatchEndpoint::Kind::app) return true;
    const auto device = patch.inputChannels.find(source.uid);
    return device == patch.inputChannels.end() || device->second >= 2;
}

// Exactly one silent side counts, not two: gains 0 and 0.8 are one-sided, gains 0 and 0 are not. A
// split volume counts whatever the gains are.
bool isOneSided(const PatchEndpoint& source) {
    return source.splitVolume || (silent(source.gainL) != silent(source.gainR));
}

// Neither the mute nor the gains of a source are asked here, so a chain whose only source is muted
// still counts as fed.
bool isFed(const PatchSnapshot& patch, const UUID& chain) {
    return std::any_of(patch.sources.begin(), patch.sources.end(), [&](const PatchEndpoint& s) {
        return s.chainID == chain && s.enabled && s.connected;
    });
}

// Leaves the route id alone: a cable made here directly stands for a source's place in a chain,
// while routeCable() adds the id that ties a cable to its route.
Cable make(const std::string& from, const std::string& to) {
    Cable cable;
    cable.from = from;
    cable.to = to;
    cable.cuttable = true;
    return cable;
}

Cable routeCable(const RouteConfig& route, const std::string& from, const std::string& to) {
    Cable cable = make(from, to);
    cable.routeID = route.id;
    return cable;
}

/// A chain's route: both channels of the chain, the route choosing which reach the target.
Cable chainCable(const PatchSnapshot& patch, const RouteConfig& route, int chain, const std::string& to, bool reaches) {
    Cable cable = routeCable(route, chainOut(chain), to);
    cable.stereo = true;
    // The index is used unchecked and must come from chainIndex() on the same patch. The mutes and
    // gains of the chain's sources play no part, unlike in sourceCable().
    cable.active = reaches && isFed(patch, patch.chains[static_cast<std::size_t>(chain)].id) && patch.running &&
                   live(route.gain);
    // Each side is darkened by the opposite choice: "left" turns off the right side, "right" the
    // left side, and "both" neither.
    cable.activeL = cable.active && route.fromChannel != "right";
    cable.activeR = cable.active && route.fromChannel != "left";
    cable.split = route.fromChannel != "both";
    return cable;
}

/// A source's route straight to a target: its channels as its own gains and the route choose them.
Cable sourceCable(const PatchSnapshot& patch, const RouteConfig& route, int index, const std::string& to, bool reaches) {
    // The index must come from sourceIndex() on the same patch, as it is not checked here.
    const PatchEndpoint& source = patch.sources[static_cast<std::size_t>(index)];
    Cable cable = routeCable(route, sourceOut(index), to);
    cable.stereo = isStereo(patch, source);
    cable.active = reaches && patch.running && source.enabled && source.connected && live(route.gain) && !source.muted;
    // The source's own gains decide per side and leave the cable itself active. With gains 0.8 and
    // 0 and the route on "both", the left side is lit, the right is dark, and the cable is split
    // because the source is one-sided.
    cable.activeL = cable.active && live(source.gainL) && route.fromChannel != "right";
    cable.activeR = cable.active && live(source.gainR) && route.fromChannel != "left";
    cable.split = route.fromChannel != "both" || isOneSided(source);
    return cable;
}

/// The route's origin as a chain (when it still exists) or else its source.
std::optional<Cable> originCable(const PatchSnapshot& patch, const RouteConfig& route, const std::string& to, bool reaches) {
    if (route.fromChain)
        if (const auto chain = patch.chainIndex(*route.fromChain)) return chainCable(patch, route, *chain, to, reaches);
    if (route.fromSource)
        if (const auto source = patch.sourceIndex(*route.fromSource)) return sourceCable(patch, route, *source, to, reaches);
    // With neither origin left in the patch the caller gets nothing and adds no cable.
    return std::nullopt;
}

float loudest(const std::vector<float>& levels) {
    // The empty case must be caught first, since max_element then returns the end iterator, which
    // must not be dereferenced.
    return levels.empty() ? 0.0f : *std::max_element(levels.begin(), levels.end());
}

}  // namespace

std::vector<Cable> cables(const PatchSnapshot& patch) {
    std::vector<Cable> list;
    for (std::size_t i = 0; i < patch.sources.size(); ++i) {
        const PatchEndpoint& source = patch.sources[i];
        // Skipped sources still count in the numbering: the port name uses the place in the whole
        // list, so the third source stays number 2 even if the first two have no cable.
        if (!source.connected || !source.chainID) continue;
        const auto chain = patch.chainIndex(*source.chainID);
        if (!chain) continue;
        Cable cable = make(sourceOut(static_cast<int>(i)), chainIn(*chain));
        // Muting darkens both channels below but leaves the cable itself active.
        cable.active = patch.running && source.enabled;
        cable.activeL = cable.active && !source.muted && live(source.gainL);
        cable.activeR = cable.active && !source.muted && live(source.gainR);
        cable.stereo = isStereo(patch, source);
        cable.split = isOneSided(source);
        list.push_back(std::move(cable));
    }

    const std::string own = patch.ownUID();
    // These pointers lead into the patch's sinks and stand in the order visibleSinkIndex() counts,
    // so an index it returns can be used here directly.
    const auto visible = patch.visibleSinks();
    for (std::size_t i = 0; i < patch.routes.size(); ++i) {
        const RouteConfig& route = patch.routes[i];
        // The plan's rests run parallel to the routes by index. A route beyond their end is taken
        // as not resting, so a patch without a plan still draws its routes as playing.
        const auto rest = i < patch.plan.rests.size() ? patch.plan.rests[i] : Routing::Rest::none;
        // A source heard through its chain shows its cable into the chain; its own routes rest unseen.
        if (rest == Routing::Rest::chained || rest == Routing::Rest::noEnd) continue;
        // A route that rests is drawn, but never as playing.
        const bool plays = rest == Routing::Rest::none;
        // A lane origin is tested first, so such a route never reaches originCable(). Its target
        // must be a visible sink: one that leads back to the own device finds no index and gets no
        // cable.
        if (route.fromPair) {
            const auto j = patch.visibleSinkIndex(route.toUID);
            if (!j) continue;
            const int p = *route.fromPair;
            const PatchEndpoint& sink = *visible[static_cast<std::size_t>(*j)];
            Cable cable = routeCable(route, laneOut(p), outputIn(*j));
            cable.stereo = true;
            cable.active = plays && live(route.gain) && patch.running && patch.fedPairs.contains(p) &&
                           !patch.mutedPairs.contains(p) && sink.enabled && sink.connected;
            cable.activeL = cable.activeR = cable.active;
            list.push_back(std::move(cable));
        } else if (route.toUID != own) {
            const auto j = patch.visibleSinkIndex(route.toUID);
            if (!j) continue;
            const PatchEndpoint& sink = *visible[static_cast<std::size_t>(*j)];
            // The output's switch and presence only go into whether the route reaches it: an
            // output that is off or absent keeps its cable, drawn as inactive.
            if (auto cable = originCable(patch, route, outputIn(*j), plays && sink.enabled && sink.connected))
                list.push_back(std::move(*cable));
        } else {
            // Into a lane: the own device's switches never darken the cable.
            if (auto cable = originCable(patch, route, laneIn(route.toPair), plays))
                list.push_back(std::move(*cable));
        }
    }
    return list;
}

// The name is resolved against this patch, so a key that no longer names an element gives 0. Only
// measured levels count here; whether the cable is active is not asked.
float cableLevel(const PatchSnapshot& patch, const LevelModel& levels, std::string_view key) {
    const auto port = patch.port(key);
    if (!port) return 0;
    const ElementRef& element = port->element;
    switch (element.kind) {
        case ElementRef::Kind::source: {
            const auto found = levels.sourceLevels().find(element.uid);
            return found == levels.sourceLevels().end() ? 0.0f : loudest(found->second);
        }
        case ElementRef::Kind::chain: {
            float level = 0;
            for (const auto& source : patch.sources) {
                // A source without a chain never equals the chain's id and is skipped here too.
                if (source.chainID != element.id || !source.connected) continue;
                const auto found = levels.sourceLevels().find(source.uid);
                // The loudest source wins and nothing is summed: sources at 0.2 and 0.5 give 0.5.
                if (found != levels.sourceLevels().end()) level = std::max(level, loudest(found->second));
            }
            return level;
        }
        case ElementRef::Kind::lane: {
            const auto found = levels.sinkLevels().find(patch.ownUID());
            if (found == levels.sinkLevels().end()) return 0;
            // The own device's levels lie as channels in a row, two per lane: lane 2 reads
            // channels 4 and 5. If only five channels are reported, the check below finds 5 not
            // less than 5 and gives 0 instead of reading past the end.
            const auto left = static_cast<std::size_t>(2 * element.pair);
            if (left + 1 >= found->second.size()) return 0;
            return std::max(found->second[left], found->second[left + 1]);
        }
        case ElementRef::Kind::output:
        case ElementRef::Kind::group:
        case ElementRef::Kind::route: return 0;
    }
    return 0;
}

bool drawnAlike(const PatchEndpoint& a, const PatchEndpoint& b) {
    // Gives one of three results: above, below or exactly at the threshold. Gains 0.5 and 0.8 fall
    // on the same side, 0.5 and 0 do not.
    const auto side = [](float gain) { return std::pair(live(gain), silent(gain)); };
    if (side(a.gainL) != side(b.gainL) || side(a.gainR) != side(b.gainR)) return false;
    // The copy takes over the other state's gains, so the endpoint's own equality compares what
    // remains without a list of fields here.
    PatchEndpoint ungained = b;
    ungained.gainL = a.gainL;
    ungained.gainR = a.gainR;
    return ungained == a;
}

PortLabels portLabels(const PatchSnapshot& patch) {
    // The keys hold positions, so labels belong to this snapshot's order and must be built anew
    // when a list changes.
    PortLabels labels;
    for (std::size_t i = 0; i < patch.chains.size(); ++i)
        labels[chainIn(static_cast<int>(i))] = patch.chains[i].name;
    for (std::size_t p = 0; p < patch.pairNames.size(); ++p)
        labels[laneIn(static_cast<int>(p))] = patch.pairNames[p];
    const auto visible = patch.visibleSinks();
    for (std::size_t j = 0; j < visible.size(); ++j) {
        const std::string port = outputIn(static_cast<int>(j));
        // An output without a display name has no entry at all, rather than an empty label.
        if (visible[j]->displayName) labels[port] = *visible[j]->displayName;
        else labels.erase(port);
    }
    return labels;
}

}  // namespace fw::CableList
