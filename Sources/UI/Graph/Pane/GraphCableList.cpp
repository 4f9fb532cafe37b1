// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Pane/GraphCableList.hpp"

#include <algorithm>

#include "App/PatchModel/LevelModel.hpp"
#include "UI/Graph/Pane/GraphPort.hpp"

namespace fw::GraphCableList {
namespace {

// Turns a patch into the cables the flow graph draws, and port ids back into indices of the
// patch's elements. cables() goes through the sources, then the routes; make or routeCable builds
// the bare cable, and the caller then sets whether it is stereo, split and active, as a whole and
// per side. For routes that do not start at a lane, originCable chooses between the chain and the
// source builder. Nothing is kept between calls, so indices and cables hold only for the patch
// they were made from.
constexpr float threshold = 0.001f;
// A value of exactly 0.001 is neither live nor silent, as both comparisons are strict.
bool live(float x) { return x > threshold; }
bool silent(float x) { return x < threshold; }

std::optional<int> indexOf(std::string_view port, GraphPort::Kind kind, int count) {
    const auto parsed = GraphPort::parse(port);
    // An id of another kind, or one whose index lies past the end of the list, gives no index, so
    // a port of an element since removed is turned down here.
    if (!parsed || parsed->kind != kind || parsed->index >= count) return std::nullopt;
    return parsed->index;
}

/// A program carries two channels; a device as many as it has, and two while it is not there to ask.
bool isStereo(const GraphPatch& patch, const PatchEndpoint& source) {
    if (source.kind == PatchEndpoint::Kind::app) return true;
    const auto device = patch.inputChannels.find(source.uid);
    return device == patch.inputChannels.end() || device->second >= 2;
}

bool isOneSided(const PatchEndpoint& source) {
    // Gains of 1 and 0 make a source one-sided, as just one of them is silent; 0.8 and 0.3 do not,
    // unless the volume is split.
    return source.splitVolume || (silent(source.gainL) != silent(source.gainR));
}

// One enabled, plugged-in source is enough. Its mute and gains are not looked at, so a chain with
// only muted sources still counts as fed.
bool isFed(const GraphPatch& patch, const UUID& chain) {
    return std::any_of(patch.sources.begin(), patch.sources.end(), [&](const PatchEndpoint& s) {
        return s.chainID == chain && s.enabled && s.connected;
    });
}

// The active, stereo and split flags are left for the caller to set.
Cable make(const GraphPort& from, const GraphPort& to) {
    Cable cable;
    cable.from = from.id();
    cable.to = to.id();
    cable.cuttable = true;
    return cable;
}

Cable routeCable(const RouteConfig& route, const GraphPort& from, const GraphPort& to) {
    Cable cable = make(from, to);
    // The route's id is what GraphCableActions goes by: with it a cut or a gain step works on the
    // route, without it on the source or not at all.
    cable.routeID = route.id;
    cable.gain = route.gain;
    return cable;
}

/// A chain's route: both channels of the chain, the route choosing which reach the target.
Cable chainCable(const GraphPatch& patch, const RouteConfig& route, int chain, const GraphPort& to, bool reaches) {
    Cable cable = routeCable(route, GraphPort::chainOut(chain), to);
    cable.stereo = true;
    cable.active = reaches && isFed(patch, patch.chains[static_cast<std::size_t>(chain)].id) && patch.running &&
                   live(route.gain);
    // The side the route leaves out stays dark: with "left", activeL follows active, activeR is
    // false and the cable is split.
    cable.activeL = cable.active && route.fromChannel != "right";
    cable.activeR = cable.active && route.fromChannel != "left";
    cable.split = route.fromChannel != "both";
    return cable;
}

/// A source's route straight to a target: its channels as its own gains and the route choose them.
Cable sourceCable(const GraphPatch& patch, const RouteConfig& route, int index, const GraphPort& to, bool reaches) {
    const PatchEndpoint& source = patch.sources[static_cast<std::size_t>(index)];
    Cable cable = routeCable(route, GraphPort::sourceOut(index), to);
    cable.stereo = isStereo(patch, source);
    cable.active = reaches && patch.running && source.enabled && source.connected && live(route.gain) && !source.muted;
    // Each side also needs its own gain. With gains 0 and 1 and a route of "both", only the right
    // side is lit and the cable is split; with both gains 0, active can be true while both sides
    // are dark.
    cable.activeL = cable.active && live(source.gainL) && route.fromChannel != "right";
    cable.activeR = cable.active && live(source.gainR) && route.fromChannel != "left";
    cable.split = route.fromChannel != "both" || isOneSided(source);
    return cable;
}

/// The route's origin as a chain (when it still exists) or else its source.
std::optional<Cable> originCable(const GraphPatch& patch, const RouteConfig& route, const GraphPort& to, bool reaches) {
    // A route whose chain is gone falls through to its source. If that is missing too, it gets no
    // cable.
    if (route.fromChain)
        if (const auto chain = patch.chainIndex(*route.fromChain)) return chainCable(patch, route, *chain, to, reaches);
    if (route.fromSource)
        if (const auto source = patch.sourceIndex(*route.fromSource)) return sourceCable(patch, route, *source, to, reaches);
    return std::nullopt;
}

float loudest(const std::vector<float>& levels) {
    // max_element returns the end of an empty list, which must not be dereferenced, so no levels
    // count as 0.
    return levels.empty() ? 0.0f : *std::max_element(levels.begin(), levels.end());
}

}  // namespace

std::optional<int> sourceIndex(const GraphPatch& patch, std::string_view port) {
    return indexOf(port, GraphPort::Kind::source, static_cast<int>(patch.sources.size()));
}

std::optional<int> chainIndex(const GraphPatch& patch, std::string_view port) {
    return indexOf(port, GraphPort::Kind::chain, static_cast<int>(patch.chains.size()));
}

std::optional<int> pairIndex(std::string_view port) {
    const auto parsed = GraphPort::parse(port);
    if (!parsed || parsed->kind != GraphPort::Kind::lane) return std::nullopt;
    return parsed->index;
}

// The index counts visible sinks only, so use it with visibleSinks() and not with a list of all
// outputs.
std::optional<int> outputIndex(const GraphPatch& patch, std::string_view port) {
    return indexOf(port, GraphPort::Kind::output, static_cast<int>(patch.visibleSinks().size()));
}

std::vector<Cable> cables(const GraphPatch& patch) {
    std::vector<Cable> list;
    for (std::size_t i = 0; i < patch.sources.size(); ++i) {
        const PatchEndpoint& source = patch.sources[i];
        // An unplugged source has no chain cable at all, whereas its direct routes are still
        // drawn, only dark.
        if (!source.connected || !source.chainID) continue;
        const auto chain = patch.chainIndex(*source.chainID);
        if (!chain) continue;
        Cable cable = make(GraphPort::sourceOut(static_cast<int>(i)), GraphPort::chainIn(*chain));
        // Mute and gains darken just the two sides of a chain cable; active itself depends only on
        // the patch running and the source being enabled.
        cable.active = patch.running && source.enabled;
        cable.activeL = cable.active && !source.muted && live(source.gainL);
        cable.activeR = cable.active && !source.muted && live(source.gainR);
        cable.stereo = isStereo(patch, source);
        cable.split = isOneSided(source);
        list.push_back(std::move(cable));
    }

    const std::string own = patch.ownUID();
    // visibleSinkIndex gives positions in this list, so both must come from the same patch.
    const auto visible = patch.visibleSinks();
    for (const auto& route : patch.routes) {
        // Lane routes are handled first, as their origin is neither a chain nor a source and
        // originCable would find nothing to draw.
        if (route.fromPair) {
            const auto j = patch.visibleSinkIndex(route.toUID);
            if (!j) continue;
            const int p = *route.fromPair;
            const PatchEndpoint& sink = *visible[static_cast<std::size_t>(*j)];
            Cable cable = routeCable(route, GraphPort::laneOut(p), GraphPort::outputIn(*j));
            cable.stereo = true;
            // The lane must be fed and not muted, and the output switched on and plugged in;
            // otherwise the cable is drawn but dark.
            cable.active = live(route.gain) && patch.running && patch.fedPairs.contains(p) &&
                           !patch.mutedPairs.contains(p) && sink.enabled && sink.connected;
            // Both sides light together; a lane route's channel choice is not looked at here.
            cable.activeL = cable.activeR = cable.active;
            list.push_back(std::move(cable));
        } else if (route.toUID != own) {
            const auto j = patch.visibleSinkIndex(route.toUID);
            // A route to an output that is not visible has no port to end at, so it is left out.
            if (!j) continue;
            const PatchEndpoint& sink = *visible[static_cast<std::size_t>(*j)];
            if (auto cable = originCable(patch, route, GraphPort::outputIn(*j), sink.enabled && sink.connected))
                list.push_back(std::move(*cable));
        } else {
            // Into a lane: the own device's switches never darken the cable.
            if (auto cable = originCable(patch, route, GraphPort::laneIn(route.toPair), true))
                list.push_back(std::move(*cable));
        }
    }
    return list;
}

float cableLevel(const GraphPatch& patch, const LevelModel& levels, std::string_view port) {
    const auto parsed = GraphPort::parse(port);
    if (!parsed) return 0;
    switch (parsed->kind) {
        case GraphPort::Kind::source: {
            // parse does not know the patch, so the index is checked against it before it is used
            // on the list.
            const auto index = sourceIndex(patch, port);
            if (!index) return 0;
            const auto found = levels.sourceLevels().find(patch.sources[static_cast<std::size_t>(*index)].uid);
            return found == levels.sourceLevels().end() ? 0.0f : loudest(found->second);
        }
        case GraphPort::Kind::chain: {
            const auto index = chainIndex(patch, port);
            if (!index) return 0;
            const UUID& chain = patch.chains[static_cast<std::size_t>(*index)].id;
            float level = 0;
            for (const auto& source : patch.sources) {
                // Sources are compared by their loudest channel, not added up: levels of 0.2 and
                // 0.6 give 0.6. Unplugged sources are left out, and one without a reading adds
                // nothing.
                if (source.chainID != chain || !source.connected) continue;
                const auto found = levels.sourceLevels().find(source.uid);
                if (found != levels.sourceLevels().end()) level = std::max(level, loudest(found->second));
            }
            return level;
        }
        case GraphPort::Kind::lane: {
            const auto found = levels.sinkLevels().find(patch.ownUID());
            if (found == levels.sinkLevels().end()) return 0;
            // A lane's channels lie side by side: lane 2 reads entries 4 and 5. If the device
            // reports fewer than six levels, the result is 0.
            const auto left = static_cast<std::size_t>(2 * parsed->index);
            if (left + 1 >= found->second.size()) return 0;
            return std::max(found->second[left], found->second[left + 1]);
        }
        // Cables end at outputs and none leaves one, so there is no level to show.
        case GraphPort::Kind::output: return 0;
    }
    return 0;
}

// Keys are the ids of the input ends, the same ones cables() writes into a cable's "to".
PortLabels portLabels(const GraphPatch& patch) {
    PortLabels labels;
    for (std::size_t i = 0; i < patch.chains.size(); ++i)
        labels[GraphPort::chainIn(static_cast<int>(i)).id()] = patch.chains[i].name;
    for (std::size_t p = 0; p < patch.pairNames.size(); ++p)
        labels[GraphPort::laneIn(static_cast<int>(p)).id()] = patch.pairNames[p];
    const auto visible = patch.visibleSinks();
    for (std::size_t j = 0; j < visible.size(); ++j) {
        const std::string port = GraphPort::outputIn(static_cast<int>(j)).id();
        // An output without a display name has no entry, so a caller must expect a missing key.
        if (visible[j]->displayName) labels[port] = *visible[j]->displayName;
        else labels.erase(port);
    }
    return labels;
}

}  // namespace fw::GraphCableList
