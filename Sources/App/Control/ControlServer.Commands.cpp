// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <algorithm>
#include <array>
#include <string_view>

#include "App/Control/ControlCommandValues.hpp"
#include "App/Control/ControlServer.hpp"
#include "App/PatchRuntime/GraphStore.hpp"

namespace fw {

using namespace ControlCommandValues;

// One row of the dispatch table: the command name as it appears in a request, and the member
// function that carries it out. The name is a view, so it has to point at text that outlives the
// table, as the string literals in execute do.
struct ControlServer::Command {
    std::string_view name;
    Handler handler;
};

// Runs one command in fixed steps: find the patch, divert link groups, look up the name, call the
// handler. The order decides which error a controller sees: a request with both an unknown patch
// and an unknown command gets the 404 for the patch. Failures leave as exceptions built by
// failure, and a handler returns nothing.
void ControlServer::execute(const ControlCommandRequest& request, DevicesStore& devices) {
    // The array size must be raised along with each new row. Too many rows would not compile, but
    // a size larger than the list would leave rows with an empty name and a null handler, which a
    // request with an empty command name would match.
    static constexpr std::array<Command, 29> commands{{
        {"patch.setRunning", &ControlServer::patchSetRunning},
        {"master.setGain", &ControlServer::masterSetGain},
        {"master.adjustGain", &ControlServer::masterAdjustGain},
        {"master.setMuted", &ControlServer::masterSetMuted},
        {"source.setGain", &ControlServer::sourceSetGain},
        {"source.adjustGain", &ControlServer::sourceAdjustGain},
        {"source.setMuted", &ControlServer::sourceSetMuted},
        {"source.setEchoCancel", &ControlServer::sourceSetEchoCancel},
        {"source.setEnabled", &ControlServer::sourceSetEnabled},
        {"sink.setEnabled", &ControlServer::sinkSetEnabled},
        {"sink.setGain", &ControlServer::sinkSetGain},
        {"sink.adjustGain", &ControlServer::sinkAdjustGain},
        {"sink.setMuted", &ControlServer::sinkSetMuted},
        {"sink.setHardwareGain", &ControlServer::sinkSetHardwareGain},
        {"sink.setHardwareMuted", &ControlServer::sinkSetHardwareMuted},
        {"pair.setGain", &ControlServer::pairSetGain},
        {"pair.adjustGain", &ControlServer::pairAdjustGain},
        {"pair.setMuted", &ControlServer::pairSetMuted},
        {"filter.setEnabled", &ControlServer::filterSetEnabled},
        {"filter.setParameter", &ControlServer::filterSetParameter},
        {"filter.adjustParameter", &ControlServer::filterAdjustParameter},
        {"filter.hold", &ControlServer::filterHold},
        {"chain.setEnabled", &ControlServer::chainSetEnabled},
        {"route.setGain", &ControlServer::routeSetGain},
        {"route.adjustGain", &ControlServer::routeAdjustGain},
        {"route.setMuted", &ControlServer::routeSetMuted},
        {"hardwareDSP.setParameter", &ControlServer::dspSetParameter},
        {"hardwareDSP.adjustParameter", &ControlServer::dspAdjustParameter},
        {"hardwareDSP.triggerAction", &ControlServer::dspTriggerAction},
    }};

    // The pointer is null for an id the store does not know, so this check has to precede
    // everything that uses the patch.
    GraphStore* patch = devices.device(request.target.patchId);
    if (!patch) throw failure(404, "patch_not_found", "The selected patch no longer exists.");

    // A link group takes the whole command, whatever it is.
    const auto& target = request.target.sourceId ? request.target.sourceId : request.target.sinkId;
    // The source id wins when both ids are given, so a sink group beside a plain source id is not
    // treated as a group. The prefix "group:" is six characters long, hence substr(6). If the rest
    // is not a UUID, the request goes on to the table and the id is looked up like any other uid.
    // A group command leaves before the table is searched, so its name is not checked here.
    if (target && target->starts_with("group:"))
        if (const auto groupID = UUID::fromString(std::string_view(*target).substr(6))) {
            executeGroup(request, *groupID, *patch);
            return;
        }

    // Names are compared exactly, including case: "Master.setGain" is not found.
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const Command& c) { return c.name == request.command; });
    if (command == commands.end())
        throw failure(400, "unknown_command", "Unknown v1 command: " + request.command);
    (this->*command->handler)(request, *patch);
}

// --- Target resolvers ------------------------------------------------------------------------------------

namespace {

// Gives null both for an absent uid and for one that is not in the list; if a uid occurs twice,
// the first entry wins. The pointer refers into the vector, so it must not be kept across a change
// to the list.
const PatchEndpoint* endpoint(const std::vector<PatchEndpoint>& list, const std::optional<std::string>& uid) {
    if (!uid) return nullptr;
    const auto found = std::find_if(list.begin(), list.end(), [&](const PatchEndpoint& e) { return e.uid == *uid; });
    return found == list.end() ? nullptr : &*found;
}

}  // namespace

// Confirms that the source is still part of the patch and returns its uid as a copy, which stays
// good while the handler changes the store. An absent sourceId gives the same 404 as one that has
// gone.
std::string ControlServer::sourceID(const ControlCommandRequest& request, const GraphStore& patch) {
    if (const auto* source = endpoint(patch.sources(), request.target.sourceId)) return source->uid;
    throw failure(404, "target_stale", "The selected source no longer exists.");
}

// The counterpart of sourceID for outputs. pairTarget builds on it, so a pair command with a stale
// sink reports the sink and not the pair.
std::string ControlServer::sinkID(const ControlCommandRequest& request, const GraphStore& patch) {
    if (const auto* sink = endpoint(patch.sinks(), request.target.sinkId)) return sink->uid;
    throw failure(404, "target_stale", "The selected sink no longer exists.");
}

std::pair<std::string, int> ControlServer::pairTarget(const ControlCommandRequest& request, const GraphStore& patch) {
    const std::string uid = sinkID(request, patch);
    const auto& index = request.target.pairIndex;
    // The endpoint lookup needs no null check because sinkID has just found this uid in the same
    // list. With a pairCount of 2, indexes 0 and 1 pass, while 2, -1 and a missing index fail. The
    // range is tested on the 64-bit value before the cast to int, so a huge index can't wrap into
    // a valid one.
    if (index && *index >= 0 && *index < endpoint(patch.sinks(), uid)->pairCount)
        return {uid, static_cast<int>(*index)};
    throw failure(404, "target_stale", "The selected channel pair no longer exists.");
}

UUID ControlServer::chainID(const ControlCommandRequest& request, const GraphStore& patch) {
    const auto& id = request.target.chainId;
    // The id is tested for presence first, because the lambda dereferences it. The search covers
    // the chains of this patch alone, so a chain of another patch counts as stale.
    if (id && std::any_of(patch.chains().begin(), patch.chains().end(), [&](const auto& c) { return c.id == *id; }))
        return *id;
    throw failure(404, "target_stale", "The selected chain no longer exists.");
}

UUID ControlServer::routeID(const ControlCommandRequest& request, const GraphStore& patch) {
    const auto& id = request.target.routeId;
    if (id && std::any_of(patch.routes().begin(), patch.routes().end(), [&](const auto& r) { return r.id == *id; }))
        return *id;
    throw failure(404, "target_stale", "The selected route no longer exists.");
}

// The chain id is optional and narrows the search: with it only slots of that chain count, without
// it the slots of every chain in the patch are tried. A filter that exists but sits in a different
// chain than the one named is reported as stale.
UUID ControlServer::filterID(const ControlCommandRequest& request, const GraphStore& patch) {
    const auto& id = request.target.filterId;
    const auto& chain = request.target.chainId;
    if (id)
        for (const auto& c : patch.chains()) {
            if (chain && c.id != *chain) continue;  // a slot in another chain is passed over
            for (const auto& slot : c.slots)
                if (slot.id == *id) return *id;
        }
    throw failure(404, "target_stale", "The selected filter no longer exists.");
}

std::string ControlServer::parameterID(const ControlCommandRequest& request) {
    const auto& id = request.target.parameterId;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    // all_of is true for an empty string, so empty and blank ids are both refused. A good id is
    // returned as sent, without trimming. Whether the filter has such a parameter is not checked
    // here, as the function sees no patch.
    if (id && !std::all_of(id->begin(), id->end(), blank)) return *id;
    throw failure(422, "invalid_target", "A filter parameterId is required.");
}

// --- Patch and master ------------------------------------------------------------------------------------

void ControlServer::patchSetRunning(const ControlCommandRequest& request, GraphStore& patch) {
    // The value is read before either branch, so nothing is started or stopped until it has been
    // obtained.
    const bool running = boolValue(request);
    if (!running) {
        patch.stop();
    } else if (!patch.isRunning()) {
        // Starting goes through the devices store by patch id, while stopping is asked of the
        // patch itself. A patch that already runs is left alone, so repeating the command does not
        // start it again. If devices_ yields no store, nothing is started.
        if (DevicesStore* devices = devices_.get()) devices->start(patch.id());
    }
}

void ControlServer::masterSetGain(const ControlCommandRequest& request, GraphStore& patch) {
    // gainAt sets an absolute position and gainMoved, below, a step from the current gain. Both
    // get the same second argument, 2, so a change to one has to be made to the other. The source
    // and pair commands pass 2 as well, the sink commands 1.
    patch.setOutputGain(gainAt(finiteNumber(request), 2));
}

void ControlServer::masterAdjustGain(const ControlCommandRequest& request, GraphStore& patch) {
    const float current = patch.outputGain();
    patch.setOutputGain(gainMoved(current, finiteNumber(request), 2));
}

void ControlServer::masterSetMuted(const ControlCommandRequest& request, GraphStore& patch) {
    patch.setOutputMuted(boolValue(request));
}

// --- Sources -----------------------------------------------------------------------------------------------

void ControlServer::sourceSetGain(const ControlCommandRequest& request, GraphStore& patch) {
    // The target is resolved before the value is read, so a stale source is reported even when the
    // value is unusable too. Handlers with a target follow this order.
    const std::string uid = sourceID(request, patch);
    patch.setSourceGain(uid, gainAt(finiteNumber(request), 2));
}

void ControlServer::sourceAdjustGain(const ControlCommandRequest& request, GraphStore& patch) {
    const std::string uid = sourceID(request, patch);
    const auto* source = endpoint(patch.sources(), uid);
    // A source holds a left and a right gain, but the step needs one starting point, and the
    // louder side is taken: with 0.5 and 0.8 the move starts from 0.8. The pointer can be used
    // unchecked because sourceID has just found the entry.
    const float current = std::max(source->gainL, source->gainR);
    patch.setSourceGain(uid, gainMoved(current, finiteNumber(request), 2));
}

void ControlServer::sourceSetMuted(const ControlCommandRequest& request, GraphStore& patch) {
    const std::string uid = sourceID(request, patch);
    patch.setSourceMuted(uid, boolValue(request));
}

void ControlServer::sourceSetEchoCancel(const ControlCommandRequest& request, GraphStore& patch) {
    const std::string uid = sourceID(request, patch);
    // The kind is checked before the value is read, so a source that is not a device gets the 409
    // whatever value was sent, including false.
    if (endpoint(patch.sources(), uid)->kind != PatchEndpoint::Kind::device)
        throw failure(409, "unsupported_source", "Echo cancellation needs a device source.");
    patch.setEchoCancel(uid, boolValue(request));
}

void ControlServer::sourceSetEnabled(const ControlCommandRequest& request, GraphStore& patch) {
    const std::string uid = sourceID(request, patch);
    patch.setSourceEnabled(uid, boolValue(request));
}

// --- Outputs and channel pairs ---------------------------------------------------------------------------

void ControlServer::sinkSetEnabled(const ControlCommandRequest& request, GraphStore& patch) {
    const std::string uid = sinkID(request, patch);
    patch.setSinkEnabled(uid, boolValue(request));
}

void ControlServer::sinkSetGain(const ControlCommandRequest& request, GraphStore& patch) {
    const std::string uid = sinkID(request, patch);
    patch.setSinkMixGain(uid, gainAt(finiteNumber(request), 1));
}

void ControlServer::sinkAdjustGain(const ControlCommandRequest& request, GraphStore& patch) {
    const std::string uid = sinkID(request, patch);
    // Reads the same mix gain that is written on the next line. The hardware volume of the output
    // is a separate control with commands of its own.
    const float current = patch.sinkMixGain(uid);
    patch.setSinkMixGain(uid, gainMoved(current, finiteNumber(request), 1));
}

void ControlServer::sinkSetMuted(const ControlCommandRequest& request, GraphStore& patch) {
    const std::string uid = sinkID(request, patch);
    patch.setSinkMuted(uid, boolValue(request));
}

namespace {

// Answers false for an output without an entry and for one whose support is not known yet, since
// an unset volumeSupported counts as no. Both hardware commands ask this first, each with its own
// error code.
bool hasHardwareVolume(const GraphStore& patch, const std::string& uid) {
    const auto& all = patch.hardware().outputControls();
    const auto found = all.find(uid);
    return found != all.end() && found->second.volumeSupported.value_or(false);
}

}  // namespace

void ControlServer::sinkSetHardwareGain(const ControlCommandRequest& request, GraphStore& patch) {
    const std::string uid = sinkID(request, patch);
    if (!hasHardwareVolume(patch, uid))
        throw failure(409, "hardware_gain_unavailable", "The selected output has no hardware gain control.");
    // A device volume, not a fader: no taper.
    const double volume = std::clamp(finiteNumber(request), 0.0, 1.0);
    // Narrowed to float after the clamp, so the device gets a number from 0 to 1: a request for
    // 1.7 sets 1, and -0.2 sets 0.
    patch.setOutputVolume(uid, static_cast<float>(volume));
}

void ControlServer::sinkSetHardwareMuted(const ControlCommandRequest& request, GraphStore& patch) {
    const std::string uid = sinkID(request, patch);
    if (!hasHardwareVolume(patch, uid))
        throw failure(409, "hardware_mute_unavailable", "The selected output has no hardware gain control.");
    patch.setOutputHWMute(uid, boolValue(request));
}

void ControlServer::pairSetGain(const ControlCommandRequest& request, GraphStore& patch) {
    // The uid and the index arrive already checked against the same sink, so they belong together
    // and are passed on as a pair.
    const auto [uid, index] = pairTarget(request, patch);
    patch.setPairGain(uid, index, gainAt(finiteNumber(request), 2));
}

void ControlServer::pairAdjustGain(const ControlCommandRequest& request, GraphStore& patch) {
    const auto [uid, index] = pairTarget(request, patch);
    // The starting point is the gain of this one pair, not the mix gain of the sink around it.
    const float current = patch.pairGain(uid, index);
    patch.setPairGain(uid, index, gainMoved(current, finiteNumber(request), 2));
}

void ControlServer::pairSetMuted(const ControlCommandRequest& request, GraphStore& patch) {
    const auto [uid, index] = pairTarget(request, patch);
    patch.setPairMuted(uid, index, boolValue(request));
}

// --- Chains and routes -------------------------------------------------------------------------------------

void ControlServer::chainSetEnabled(const ControlCommandRequest& request, GraphStore& patch) {
    // chainID requires a chain id in the target, unlike filterID, where it is just a way to narrow
    // the search.
    const UUID id = chainID(request, patch);
    patch.setChainEnabled(id, boolValue(request));
}

void ControlServer::routeSetGain(const ControlCommandRequest& request, GraphStore& patch) {
    const UUID id = routeID(request, patch);
    patch.setRouteGain(id, gainAt(finiteNumber(request), 1));
}

void ControlServer::routeAdjustGain(const ControlCommandRequest& request, GraphStore& patch) {
    // Unlike the other adjust commands, this one reads no current gain: the step itself goes to
    // the store, which works out the new position.
    const UUID id = routeID(request, patch);
    // The store moves the fader and keeps it within 0…2.
    patch.adjustRouteGain(id, finiteFloat(finiteNumber(request)));
}

void ControlServer::routeSetMuted(const ControlCommandRequest& request, GraphStore& patch) {
    // routeID yields the id alone and no reference to the route, so nothing is held into the route
    // list while the store changes it.
    const UUID id = routeID(request, patch);
    patch.setRouteMuted(id, boolValue(request));
}

}  // namespace fw
