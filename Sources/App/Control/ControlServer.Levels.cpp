// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <algorithm>
#include <cmath>

#include "App/Control/ControlServer.hpp"
#include "App/PatchModel/HardwareDSPStatusModel.hpp"
#include "App/PatchRuntime/GraphStore.hpp"

namespace fw {

namespace {

// Null means the table has no entry for the uid, which callers keep apart from an entry without
// channels. The pointer leads into the caller's map and must not outlive that entry.
const std::vector<float>* levelsOf(const std::map<std::string, std::vector<float>>& levels, const std::string& uid) {
    const auto found = levels.find(uid);
    return found == levels.end() ? nullptr : &found->second;
}

bool isMember(const LinkGroup& group, const std::string& uid) {
    return std::find(group.memberUIDs.begin(), group.memberUIDs.end(), uid) != group.memberUIDs.end();
}

// Shows attenuation but not boost: a raw 0.8 gives 0.4 at gain 0.5 and stays 0.8 at gain 1.5,
// while a raw 1.2 is cut to 1. Muting gives zeros for as many channels as the input has.
std::vector<float> scaled(const std::vector<float>& raw, bool muted, float gain) {
    std::vector<float> levels(raw.size(), 0.0f);
    if (muted) return levels;
    for (std::size_t i = 0; i < raw.size(); ++i) levels[i] = gain < 1 ? std::min(raw[i] * gain, 1.0f) : std::min(raw[i], 1.0f);
    return levels;
}

}  // namespace

// Turns NaN and infinities into 0 and keeps the channel count. The peak search with max_element
// relies on this, since NaN has no place in an ordering.
std::vector<float> ControlServer::finite(std::vector<float> values) {
    for (float& value : values)
        if (!std::isfinite(value)) value = 0;
    return values;
}

// Returns the levels before and after the source's own gain and mute. With raw {0.8, 0.8}, a left
// gain of 0.5 and a right gain of 1.5, the levels are {0.4, 0.8}. A source without an entry gives
// two empty lists.
ControlServer::Meter ControlServer::sourceMeter(const PatchEndpoint& source, const GraphStore& patch) {
    const auto* entry = levelsOf(patch.levels().sourceLevels(), source.uid);
    Meter meter{.raw = entry ? finite(*entry) : std::vector<float>{}};
    // Filled with zeros before the mute check, so a muted source still reports as many channels as
    // it has, all silent, beside its unchanged raw levels.
    meter.levels.assign(meter.raw.size(), 0.0f);
    if (source.muted) return meter;
    for (std::size_t i = 0; i < meter.raw.size(); ++i) {
        // Left gain on the first channel, right gain on every further one.
        const float gain = i == 0 ? source.gainL : source.gainR;
        meter.levels[i] = gain < 1 ? std::min(meter.raw[i] * gain, 1.0f) : std::min(meter.raw[i], 1.0f);
    }
    return meter;
}

// Takes the loudest member for each channel, without the group's gain. Members {0.2, 0.6} and
// {0.5} give {0.5, 0.6}. Members without an entry are skipped, and if none has one the result is
// empty.
std::vector<float> ControlServer::groupLevels(const LinkGroup& group, const GraphStore& patch) {
    const auto& table = group.kind == LinkGroup::Kind::sink ? patch.levels().sinkLevels() : patch.levels().sourceLevels();
    std::vector<float> merged;
    for (const auto& uid : group.memberUIDs) {
        const auto* entry = levelsOf(table, uid);
        if (!entry) continue;
        for (std::size_t j = 0; j < entry->size(); ++j) {
            // Since j rises by one from 0, it equals the size whenever it is not below it, so
            // push_back puts the value at index j.
            if (j < merged.size()) merged[j] = std::max(merged[j], (*entry)[j]);
            else merged.push_back((*entry)[j]);
        }
    }
    return finite(std::move(merged));
}

// The members are merged first and the group's gain and mute are then applied once to the result,
// not to each member.
ControlServer::Meter ControlServer::groupSourceMeter(const LinkGroup& group, const GraphStore& patch) {
    Meter meter{.raw = groupLevels(group, patch)};
    meter.levels = scaled(meter.raw, group.muted, group.gain);
    return meter;
}

// A sink without levels of its own shows the patch's output levels instead. The raw levels stay as
// measured; only the second list follows the device volume.
ControlServer::Meter ControlServer::sinkMeter(const PatchEndpoint& sink, const GraphStore& patch) {
    const auto* entry = levelsOf(patch.levels().sinkLevels(), sink.uid);
    Meter meter{.raw = finite(entry ? *entry : patch.levels().outputLevels())};
    const auto& all = patch.hardware().outputControls();
    const auto controls = all.find(sink.uid);
    // All three must hold: the device is known, it reports support, and a volume has been read.
    // Otherwise the raw levels are shown as they are.
    if (controls != all.end() && controls->second.volumeSupported.value_or(false) && controls->second.volume) {
        // What the device's own volume lets through; the mute in the mix does not change the meter.
        const float v = *controls->second.volume;
        // The negated test catches NaN as well as negative volumes, and both show silence. From
        // 0.999 on, the volume counts as full and the levels are taken over without the cut at 1
        // that scaled applies.
        if (!(v >= 0)) meter.levels.assign(meter.raw.size(), 0.0f);
        else if (v >= 0.999f) meter.levels = meter.raw;
        else meter.levels = scaled(meter.raw, false, v);
    } else {
        meter.levels = meter.raw;
    }
    return meter;
}

// Pair n covers channels 2n and 2n + 1. Five channels make 5 / 2 + 5 % 2 = 3 pairs: pair 2 holds
// channel 4 alone, and pair 3 or a negative pair gives an empty list.
std::vector<float> ControlServer::pairLevels(const std::vector<float>& levels, std::int64_t pair) {
    // Compared before it is doubled: twice a pair far out overflows.
    if (pair < 0 || static_cast<std::uint64_t>(pair) >= levels.size() / 2 + levels.size() % 2) return {};
    const auto start = static_cast<std::size_t>(pair) * 2;
    return std::vector<float>(levels.begin() + static_cast<std::ptrdiff_t>(start),
                              levels.begin() + static_cast<std::ptrdiff_t>(std::min(start + 2, levels.size())));
}

// The group may go as far as its most capable member: limits of 1 and 2 give 2. The search starts
// from the first member found, so a result below 1 is possible; 1 is used only when no endpoint
// belongs to the group.
float ControlServer::groupGainMax(const LinkGroup& group, const GraphStore& patch) {
    const auto& endpoints = group.kind == LinkGroup::Kind::sink ? patch.sinks() : patch.sources();
    std::optional<float> top;
    for (const auto& e : endpoints)
        if (isMember(group, e.uid)) top = std::max(top.value_or(e.gainScaleMax), e.gainScaleMax);
    return top.value_or(1.0f);
}

// Works on its own copy of a built state and replaces only the meter fields, so state() can answer
// with moving meters without building everything again. Names, gains and the list of rows stay as
// they were. Rows whose patch or endpoint has gone keep their former levels.
ControlState ControlServer::refreshingLevels(ControlState state, DevicesStore& devices) const {
    for (auto& row : state.patches) {
        const GraphStore* patch = devices.device(row.id);
        if (!patch) continue;
        row.master.levels = finite(patch->levels().outputLevels());
        row.master.preLevels = finite(patch->levels().outputPreLevels());
        const auto groupWithID = [&](const std::string& id) -> const LinkGroup* {
            // Group rows carry "group:" and the UUID as their id. The text must be built exactly
            // as in sourceGroupState and sinkGroupState, or the meters of groups stop moving
            // between rebuilds.
            for (const auto& group : patch->linkGroups())
                if (id == "group:" + group.id.uuidString()) return &group;
            return nullptr;
        };
        for (auto& source : row.sources) {
            Meter meter;
            const auto& sources = patch->sources();
            const auto endpoint = std::find_if(sources.begin(), sources.end(), [&](const auto& e) { return e.uid == source.id; });
            if (endpoint != sources.end()) meter = sourceMeter(*endpoint, *patch);
            else if (const LinkGroup* group = groupWithID(source.id)) meter = groupSourceMeter(*group, *patch);
            else continue;
            // The peak has to be taken before the next line moves the list away.
            source.level = meter.levels.empty() ? 0.0f : *std::max_element(meter.levels.begin(), meter.levels.end());
            source.levels = std::move(meter.levels);
            source.preLevels = std::move(meter.raw);
        }
        for (auto& sink : row.sinks) {
            const auto& sinks = patch->sinks();
            const auto endpoint = std::find_if(sinks.begin(), sinks.end(), [&](const auto& e) { return e.uid == sink.id; });
            if (endpoint != sinks.end()) {
                Meter meter = sinkMeter(*endpoint, *patch);
                // The pairs are cut out of the sink's levels before these are moved into the row.
                for (auto& pair : sink.pairs) pair.levels = pairLevels(meter.levels, pair.index);
                sink.levels = std::move(meter.levels);
                sink.preLevels = std::move(meter.raw);
            } else if (const LinkGroup* group = groupWithID(sink.id)) {
                // Both lists show the merged members without the group's gain, just as
                // sinkGroupState fills them.
                sink.levels = groupLevels(*group, *patch);
                sink.preLevels = sink.levels;
            }
        }
    }
    return state;
}

// --- Hardware DSP ------------------------------------------------------------------------------------------

namespace {

const char* transportName(DSPTransportKind kind) {
    switch (kind) {
        case DSPTransportKind::hid: return "hid";
        case DSPTransportKind::usb: return "usb";
        case DSPTransportKind::midi: return "midi";
    }
    // Reached only by a value outside the named cases, as is the return that ends linkName.
    return "hid";
}

const char* linkName(DSPLinkState::Case state) {
    switch (state) {
        case DSPLinkState::Case::disconnected: return "disconnected";
        case DSPLinkState::Case::discovering: return "discovering";
        case DSPLinkState::Case::connecting: return "connecting";
        case DSPLinkState::Case::authenticating: return "authenticating";
        case DSPLinkState::Case::syncing: return "syncing";
        case DSPLinkState::Case::ready: return "ready";
        case DSPLinkState::Case::failed: return "failed";
    }
    return "disconnected";
}

// A number that is not finite becomes 0, while the other types pass unchanged. The branch has to
// be chosen at compile time, because isfinite does not accept every type the variant can hold.
ControlStateValue stateValue(const DSPValue& value) {
    return std::visit(
        [](const auto& payload) -> ControlStateValue {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, double>) return std::isfinite(payload) ? payload : 0.0;
            else return payload;
        },
        value);
}

}  // namespace

// Link and device details come from the model's status, so they are reported even when there is no
// control for it. In that case the parameter list stays empty.
ControlHardwareDSPState ControlServer::hardwareDSPState(const HardwareDSPStatusModel& model) const {
    const DSPStatusSnapshot& status = model.status();
    ControlHardwareDSPState state{
        .adapterID = status.adapterID,
        .transport = transportName(status.transportKind),
        .status = linkName(status.linkState.state),
        .connectionGeneration = status.connectionGeneration,
    };
    // The reason is passed on only for a failed link; in other states the message stays unset.
    if (status.linkState.state == DSPLinkState::Case::failed) state.statusMessage = status.linkState.reason;
    if (const auto& id = status.deviceID)
        state.device = ControlDSPDeviceIdentity{
            .vendorID = id->vendorID,
            .productID = id->productID,
            .serialNumber = id->serialNumber,
            .locationID = id->locationID ? std::optional(std::to_string(*id->locationID)) : std::nullopt,
            .registryEntryID = id->registryEntryID ? std::optional(std::to_string(*id->registryEntryID)) : std::nullopt,
            .instanceKey = id->instanceKey(),
        };
    if (const auto controller = options_.dspControl(model)) {
        const auto states = controller->parameterStates();
        for (const auto& descriptor : controller->parameterDescriptors()) {
            // A descriptor without a state is still listed, so the client learns that the
            // parameter exists before a value is known.
            const auto found = states.find(descriptor.id);
            state.parameters.push_back(dspParameterState(descriptor, found == states.end() ? nullptr : &found->second));
        }
    }
    return state;
}

// The kind decides which fields are filled: range, step and unit for continuous, the options for
// choice, neither for toggle and action.
ControlDSPParameterState ControlServer::dspParameterState(const DSPParameterDescriptor& descriptor,
                                                          const DSPParameterState* state) {
    ControlDSPParameterState result{.id = descriptor.id.rawValue,
                                    .name = descriptor.name,
                                    .group = descriptor.group,
                                    .writable = descriptor.writable};
    const DSPParameterKind& kind = descriptor.kind;
    switch (kind.kind) {
        case DSPParameterKind::Case::continuous:
            result.kind = "continuous";
            result.minimum = kind.lower;
            result.maximum = kind.upper;
            result.step = kind.step;
            result.unit = kind.unit;
            break;
        case DSPParameterKind::Case::choice:
            result.kind = "choice";
            result.choices = kind.options;
            break;
        case DSPParameterKind::Case::toggle: result.kind = "toggle"; break;
        case DSPParameterKind::Case::action: result.kind = "action"; break;
    }
    // Without a state, the value, the pending value and the error are left untouched. With one,
    // confirmed and pending values are given side by side, so a client can tell a write that is
    // still under way from one that has arrived.
    if (state) {
        result.value = stateValue(state->confirmed);
        if (state->pending) result.pendingValue = stateValue(*state->pending);
        result.error = state->lastError;
    }
    return result;
}

}  // namespace fw
