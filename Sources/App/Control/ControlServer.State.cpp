// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <algorithm>
#include <cmath>

#include "App/Control/ControlServer.hpp"
#include "App/Meters/MeterDemand.hpp"
#include "App/PatchModel/CuratedFilters.hpp"
#include "App/PatchModel/GainTaper.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/AUParameterTree.hpp"
#include "AudioUnits/AudioUnit.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {

namespace {

constexpr const char* defaultAccent = "#9D7BFF";

// Read whenever a state is built, but a cached state keeps the colour it was built with. A change
// therefore shows up at the next rebuild.
std::string accentHex() {
    return UserDefaults::standard().stringValue("brandAccentHex").value_or(defaultAccent);
}

/// The fader position of a linear gain, as the cards show it; 0 for anything not finite.
float position(float gain, bool linear) {
    const float p = GainTaper::position(gain, linear);
    return std::isfinite(p) ? p : 0.0f;
}

// Used for the numbers of filter parameters, which come from the units themselves and may be NaN
// or infinite.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

}  // namespace

// Answers from the cache while the revision is unchanged and the cache is young enough, refreshing
// only the meters; otherwise it builds everything anew and stores a copy.
ControlState ControlServer::state() {
    // Noted before anything can return, so a cached answer counts as client access just like a
    // built one.
    MeterDemand::shared().setLastClientAccess(Clock::now());
    DevicesStore* devices = devices_.get();
    // The store is held weakly and may be gone. The client then gets a state without patches
    // rather than an error.
    if (!devices) return ControlState{.revision = 0, .accentHex = accentHex()};

    const MonoTime now = Clock::now();
    if (cachedState_ && cachedRevision_ == devices->controlRevision()) {
        const auto interval = stateRebuildInterval();
        // With the default of 200 ms and an unchanged revision, a state built at 0 serves requests
        // at 50, 100 and 150 ms, and the one at 200 ms builds again because the test is strict.
        // Without an interval, only a new revision causes a rebuild.
        if (!interval || now - cachedAt_ < *interval) return refreshingLevels(*cachedState_, *devices);
    }
    ControlState built = buildState(*devices);
    cachedState_ = built;
    cachedRevision_ = devices->controlRevision();
    // This is the time taken before building, so the build itself counts towards the interval.
    cachedAt_ = now;
    return built;
}

// The age limit picks up changes that do not raise the revision. A stored value of 0 or less
// switches it off; with nothing stored it is 200 ms.
std::optional<Duration> ControlServer::stateRebuildInterval() {
    const auto stored = UserDefaults::standard().integerValue("controlStateRebuildMs");
    const std::int64_t ms = stored.value_or(200);
    if (ms <= 0) return std::nullopt;
    return std::chrono::milliseconds(ms);
}

ControlState ControlServer::buildState(DevicesStore& devices) {
    // Emptied so that icons no longer shown do not pile up. The rows built below register theirs
    // again through iconDescriptor, so this must come before them.
    iconAssets_.clear();
    ControlState state{.apiVersion = 1, .revision = devices.controlRevision(), .accentHex = accentHex()};
    state.patches.reserve(devices.devices().size());
    for (const auto& patch : devices.devices()) state.patches.push_back(patchState(*patch));
    return state;
}

// Collects one patch from its parts. The taper setting is read once here for the master and the
// routes; the source and sink rows read it themselves. A patch icon named "waveform" is a standard
// symbol, and other names are treated as custom.
ControlPatchState ControlServer::patchState(const GraphStore& patch) {
    const bool linear = GainTaper::isLinear();
    ControlPatchState state{
        .id = patch.id(),
        .name = patch.name(),
        .running = patch.isRunning(),
        .bypassed = patch.isBypassed(),
        .icon = iconDescriptor(patch.iconName() == "waveform" ? "standard" : "custom", patch.iconName(),
                               patch.colorKey()),
        .master = {.gain = position(patch.outputGain(), linear),
                   .gainMax = 1,
                   .muted = patch.outputMuted(),
                   .levels = finite(patch.levels().outputLevels()),
                   .preLevels = finite(patch.levels().outputPreLevels())},
    };
    for (const auto& source : patch.sources()) state.sources.push_back(sourceState(source, patch));
    for (const auto& sink : patch.sinks()) state.sinks.push_back(sinkState(sink, patch));
    // Groups go into the same lists as single endpoints and come after them. Clients tell them
    // apart by the kind "group" on sources and the role "group" on sinks.
    for (const auto& group : patch.linkGroups()) {
        if (group.kind == LinkGroup::Kind::source) state.sources.push_back(sourceGroupState(group, patch));
        else state.sinks.push_back(sinkGroupState(group, patch));
    }
    for (const auto& chain : patch.chains()) {
        ControlChainState row{.id = chain.id, .name = chain.name, .enabled = chain.enabled};
        for (const auto& slot : chain.slots) row.filters.push_back(filterState(slot));
        state.chains.push_back(std::move(row));
    }
    for (const auto& route : patch.routes())
        state.routes.push_back(ControlRouteState{
            .id = route.id,
            .fromSourceId = route.fromSource,
            .fromChainId = route.fromChain,
            .fromPair = route.fromPair ? std::optional<std::int64_t>(*route.fromPair) : std::nullopt,
            .fromChannel = route.fromChannel,
            .toSinkId = route.toUID,
            .toPair = route.toPair,
            .toChannel = route.toChannel,
            .gain = position(route.gain, linear),
            .muted = route.muted,
        });
    return state;
}

ControlSourceState ControlServer::sourceState(const PatchEndpoint& source, const GraphStore& patch) {
    // The uid is the last resort: a display name comes first, then the name of the input device if
    // it can be found.
    std::string name = source.uid;
    if (source.displayName) name = *source.displayName;
    else if (const auto device = patch.inputDevice(source.uid)) name = device->name;
    Meter meter = sourceMeter(source, patch);
    // There is one fader for two gains, so it shows the larger: a left gain of 0.3 and a right
    // gain of 0.6 give the position of 0.6.
    ControlSourceState state{
        .id = source.uid,
        .uid = source.uid,
        .name = std::move(name),
        .kind = std::string(PatchEndpoint::toRaw(source.kind)),
        .enabled = source.enabled,
        .connected = source.connected,
        .gain = position(std::max(source.gainL, source.gainR), GainTaper::isLinear()),
        .gainMax = source.gainScaleMax,
        .muted = source.muted,
        .icon = sourceIcon(source, patch),
    };
    // Taken while meter.levels is still filled; the next line moves it into the state. No channels
    // give a level of 0.
    state.level = meter.levels.empty() ? 0.0f : *std::max_element(meter.levels.begin(), meter.levels.end());
    state.levels = std::move(meter.levels);
    state.preLevels = std::move(meter.raw);
    if (const auto model = patch.hardwareDSPModel(source.uid)) state.hardwareDSP = hardwareDSPState(*model);
    // Set only for devices. For other kinds the field stays unset, which differs from a device
    // whose echo cancelling is off.
    if (source.kind == PatchEndpoint::Kind::device) state.echoCancel = source.echoCancelEnabled;
    return state;
}

namespace {

// True as soon as one endpoint is in the group and meets the condition. A group with no members
// among the endpoints gives false, so it appears as neither enabled nor connected.
template <typename Member>
bool anyMember(const LinkGroup& group, const std::vector<PatchEndpoint>& endpoints, Member member) {
    return std::any_of(endpoints.begin(), endpoints.end(), [&](const PatchEndpoint& e) {
        return member(e) && std::find(group.memberUIDs.begin(), group.memberUIDs.end(), e.uid) != group.memberUIDs.end();
    });
}

}  // namespace

ControlSourceState ControlServer::sourceGroupState(const LinkGroup& group, const GraphStore& patch) {
    // refreshingLevels finds the group again by this text, so prefix and UUID form have to stay
    // the same in both places.
    const std::string id = "group:" + group.id.uuidString();
    Meter meter = groupSourceMeter(group, patch);
    ControlSourceState state{
        .id = id,
        .uid = id,
        .name = group.name,
        .kind = "group",
        .enabled = anyMember(group, patch.sources(), [](const PatchEndpoint& e) { return e.enabled; }),
        .connected = anyMember(group, patch.sources(), [](const PatchEndpoint& e) { return e.connected; }),
        .gain = position(group.gain, GainTaper::isLinear()),
        .gainMax = groupGainMax(group, patch),
        .muted = group.muted,
        .icon = iconDescriptor("standard", "link", "accent"),
    };
    state.level = meter.levels.empty() ? 0.0f : *std::max_element(meter.levels.begin(), meter.levels.end());
    state.levels = std::move(meter.levels);
    state.preLevels = std::move(meter.raw);
    return state;
}

ControlSinkState ControlServer::sinkState(const PatchEndpoint& sink, const GraphStore& patch) {
    const bool linear = GainTaper::isLinear();
    const bool own = sink.uid == patch.ownDeviceUID();
    std::string name = sink.uid;
    // The patch's own device takes the patch's name even if the endpoint has a display name. Other
    // sinks use the display name, then the device name, then the uid.
    if (own) name = patch.name();
    else if (sink.displayName) name = *sink.displayName;
    else if (const auto device = patch.outputDevice(sink.uid)) name = device->name;
    const OutputControls controls = patch.hardware().outputControlsOf(sink.uid);
    const bool supported = controls.volumeSupported.value_or(false);
    Meter meter = sinkMeter(sink, patch);

    ControlSinkState state{
        .id = sink.uid,
        .uid = sink.uid,
        .name = std::move(name),
        .enabled = sink.enabled,
        .connected = sink.connected,
        .gain = position(patch.sinkMixGain(sink.uid), linear),
        .gainMax = sink.gainScaleMax,
        .muted = sink.muted,
        .hardwareGainSupported = supported,
        .icon = sink.iconKey ? iconDescriptor("custom", *sink.iconKey, sink.tintKey)
                             : iconDescriptor("standard", "speaker.wave.2.fill", sink.tintKey),
        .role = own ? "patchDevice" : "output",
    };
    // Without hardware volume both fields stay unset, so a client does not mistake a missing
    // control for one at 0. A supported volume that has not been read, or is not finite, is
    // reported as 0.
    if (supported) {
        const float volume = controls.volume.value_or(0.0f);
        state.hardwareGain = std::isfinite(volume) ? volume : 0.0f;
        state.hardwareMuted = controls.muted.value_or(false);
    }
    // At least one pair is listed, even for a pair count of 0. Pairs are numbered from 0, so the
    // first id is the uid followed by ":0".
    const int pairs = std::max(sink.pairCount, 1);
    for (int p = 0; p < pairs; ++p)
        state.pairs.push_back(ControlPairState{
            .id = sink.uid + ":" + std::to_string(p),
            .index = p,
            .name = patch.pairName(sink.uid, p),
            .gain = position(patch.pairGain(sink.uid, p), linear),
            .gainMax = sink.gainScaleMax,
            .muted = patch.isPairMuted(sink.uid, p),
            .levels = pairLevels(meter.levels, p),
            .icon = iconDescriptor("standard", "rectangle.split.2x1", sink.tintKey),
        });
    // Moved only after the loop, because each pair cuts its levels out of this list.
    state.levels = std::move(meter.levels);
    state.preLevels = std::move(meter.raw);
    return state;
}

ControlSinkState ControlServer::sinkGroupState(const LinkGroup& group, const GraphStore& patch) {
    const std::string id = "group:" + group.id.uuidString();
    // Used for both lists below: the group's gain and mute do not show in its meters, unlike those
    // of a source group.
    std::vector<float> levels = groupLevels(group, patch);
    return ControlSinkState{
        .id = id,
        .uid = id,
        .name = group.name,
        .enabled = anyMember(group, patch.sinks(), [](const PatchEndpoint& e) { return e.enabled; }),
        .connected = anyMember(group, patch.sinks(), [](const PatchEndpoint& e) { return e.connected; }),
        .gain = position(group.gain, GainTaper::isLinear()),
        .gainMax = groupGainMax(group, patch),
        .muted = group.muted,
        .hardwareGainSupported = false,
        .levels = levels,
        .preLevels = levels,
        .icon = iconDescriptor("standard", "link", "accent"),
        .role = "group",
    };
}

ControlFilterState ControlServer::filterState(const FilterSlot& slot) {
    // Kept for a filter that is not curated, and for one whose curated id is not in the list.
    std::string symbol = "slider.horizontal.3";
    if (slot.curatedID)
        for (const auto& curated : CuratedFilters::all())
            if (curated.id == *slot.curatedID) {
                symbol = curated.symbol;
                break;
            }
    ControlFilterState state{
        .id = slot.id,
        .name = slot.descriptor.name,
        .enabled = slot.enabled,
        // A unit whose out-of-process host died stays in its slot, passing its input through: not loaded.
        .loaded = slot.unit != nullptr && !slot.loadFailed,
        .curatedID = slot.curatedID,
        .icon = iconDescriptor("standard", symbol, "accent"),
    };
    // Without a unit or a parameter tree, the slot is still reported, with its name and icon but
    // no parameters.
    const std::shared_ptr<AUParameterTree> tree = slot.unit ? slot.unit->audioUnit()->parameterTree() : nullptr;
    if (!tree) return state;
    // A curated filter shows a single parameter, "macro", running from 0 to 1, in place of the
    // unit's own list. If the tree has no parameter at the macro's read address, the code goes on
    // to the full list below.
    if (const CuratedFilter* curated = CuratedFilters::filter(slot.curatedID))
        if (const AUParameter* knob = tree->parameterWithAddress(curated->macro.readAddress)) {
            // The controller sees the knob's position, not the unit's raw parameter.
            state.parameters.push_back(ControlFilterParameterState{
                .id = "macro",
                .name = curated->macro.label,
                .kind = "continuous",
                .value = finiteOrZero(curated->macro.readBack(knob->value())),
                .minimum = 0,
                .maximum = 1,
                .step = 0.01,
                .writable = true,
            });
            return state;
        }
    // The id is the parameter's address in decimal, so address 12 becomes "12". Parameters that
    // cannot be written are listed too and marked as such.
    for (const auto& parameter : tree->allParameters())
        state.parameters.push_back(ControlFilterParameterState{
            .id = std::to_string(parameter->address()),
            .name = parameter->displayName(),
            .kind = "continuous",
            .value = finiteOrZero(parameter->value()),
            .minimum = finiteOrZero(parameter->minValue()),
            .maximum = finiteOrZero(parameter->maxValue()),
            .unit = parameter->unitName(),
            .writable = parameter->isWritable(),
        });
    return state;
}

}  // namespace fw
