// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "App/Control/ControlHTTPParser.hpp"
#include "App/Control/ControlHTTPResponse.hpp"
#include "App/Control/ControlProtocol.hpp"
#include "App/Control/HardwareDSPControl.hpp"
#include "App/DeviceStore/DevicesStore.hpp"
#include "Foundation/TaskHandle.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

class GraphStore;
class HardwareDSPStatusModel;
struct PatchEndpoint;

/// What the control server is made with; tests change what they need.
struct ControlServerOptions {
    /// The control of a microphone's DSP controller, from the patch's model of it.
    std::function<std::shared_ptr<HardwareDSPControl>(const HardwareDSPStatusModel&)> dspControl =
        HardwareDSPControl::of;
};

/// The loopback HTTP server of the control API, version 1: a controller (a Stream Deck plug-in, a
/// script) reads the state of every patch and sends commands that change gains, mutes, filters, routes
/// and a microphone's DSP. The device store makes the one server and keeps it for its life.
///
/// This file pair's first half is the command executor: it finds the patch a command names, resolves
/// its element, checks the value, turns fader positions into linear gains and calls one operation of
/// the patch store; every refusal is a CommandFailure thrown before anything changed.
/// Thread: main queue for every member.
class ControlServer {
public:
    /// The refusal of a command: the HTTP status and the payload to answer with.
    struct CommandFailure {
        int status = 400;
        ControlErrorPayload error;
    };

    /// One filter of one patch held for auditioning.
    struct FilterHoldKey {
        UUID patchID;
        UUID filterID;
        friend auto operator<=>(const FilterHoldKey&, const FilterHoldKey&) = default;
    };

    /// How long a filter hold lasts unless the controller renews it.
    static constexpr Duration filterHoldLease = std::chrono::seconds(3);

    using Options = ControlServerOptions;

    explicit ControlServer(DevicesStore& devices, Options options = {});
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // ======================================================================================
    // Command execution (ControlServer.Commands.cpp, ControlServer.Groups.cpp)
    // ======================================================================================

    /// Gives the command its effect on the patch it names, or throws CommandFailure having changed
    /// nothing. Effects the patch store starts later (a rebuild, a confirmed device write) are not
    /// waited for.
    void execute(const ControlCommandRequest& request, DevicesStore& devices);

    /// A link-group command (any command whose source, or else output, is "group:<UUID>").
    void executeGroup(const ControlCommandRequest& request, const UUID& groupID, GraphStore& patch);
    /// Takes or renews a hold (with a fresh lease) or lets it go at once.
    void setFilterHold(bool held, const UUID& filterID, GraphStore& patch);
    /// The pending lease of each held filter.
    const std::map<FilterHoldKey, TaskHandle>& filterHoldLeases() const noexcept { return filterHoldLeases_; }

private:
    struct Command;
    using Handler = void (ControlServer::*)(const ControlCommandRequest&, GraphStore&);

    // Target resolvers (throw the resolver's CommandFailure).
    static std::string sourceID(const ControlCommandRequest& request, const GraphStore& patch);
    static std::string sinkID(const ControlCommandRequest& request, const GraphStore& patch);
    static std::pair<std::string, int> pairTarget(const ControlCommandRequest& request, const GraphStore& patch);
    static UUID chainID(const ControlCommandRequest& request, const GraphStore& patch);
    static UUID routeID(const ControlCommandRequest& request, const GraphStore& patch);
    static UUID filterID(const ControlCommandRequest& request, const GraphStore& patch);
    static std::string parameterID(const ControlCommandRequest& request);

    // The commands, one handler each.
    void patchSetRunning(const ControlCommandRequest& request, GraphStore& patch);
    void masterSetGain(const ControlCommandRequest& request, GraphStore& patch);
    void masterAdjustGain(const ControlCommandRequest& request, GraphStore& patch);
    void masterSetMuted(const ControlCommandRequest& request, GraphStore& patch);
    void sourceSetGain(const ControlCommandRequest& request, GraphStore& patch);
    void sourceAdjustGain(const ControlCommandRequest& request, GraphStore& patch);
    void sourceSetMuted(const ControlCommandRequest& request, GraphStore& patch);
    void sourceSetEchoCancel(const ControlCommandRequest& request, GraphStore& patch);
    void sourceSetEnabled(const ControlCommandRequest& request, GraphStore& patch);
    void sinkSetEnabled(const ControlCommandRequest& request, GraphStore& patch);
    void sinkSetGain(const ControlCommandRequest& request, GraphStore& patch);
    void sinkAdjustGain(const ControlCommandRequest& request, GraphStore& patch);
    void sinkSetMuted(const ControlCommandRequest& request, GraphStore& patch);
    void sinkSetHardwareGain(const ControlCommandRequest& request, GraphStore& patch);
    void sinkSetHardwareMuted(const ControlCommandRequest& request, GraphStore& patch);
    void pairSetGain(const ControlCommandRequest& request, GraphStore& patch);
    void pairAdjustGain(const ControlCommandRequest& request, GraphStore& patch);
    void pairSetMuted(const ControlCommandRequest& request, GraphStore& patch);
    void filterSetEnabled(const ControlCommandRequest& request, GraphStore& patch);
    void filterSetParameter(const ControlCommandRequest& request, GraphStore& patch);
    void filterAdjustParameter(const ControlCommandRequest& request, GraphStore& patch);
    void filterHold(const ControlCommandRequest& request, GraphStore& patch);
    void chainSetEnabled(const ControlCommandRequest& request, GraphStore& patch);
    void routeSetGain(const ControlCommandRequest& request, GraphStore& patch);
    void routeAdjustGain(const ControlCommandRequest& request, GraphStore& patch);
    void routeSetMuted(const ControlCommandRequest& request, GraphStore& patch);
    void dspSetParameter(const ControlCommandRequest& request, GraphStore& patch);
    void dspAdjustParameter(const ControlCommandRequest& request, GraphStore& patch);
    void dspTriggerAction(const ControlCommandRequest& request, GraphStore& patch);

    // Hardware DSP helpers (ControlServer.HardwareDSP.cpp).
    std::shared_ptr<HardwareDSPControl> dspController(const ControlCommandRequest& request,
                                                      const GraphStore& patch) const;
    static DSPParameterDescriptor dspDescriptor(const ControlCommandRequest& request,
                                                const HardwareDSPControl& controller);
    static DSPValue dspValue(const ControlCommandRequest& request, const DSPParameterKind& kind);
    static std::string stringValue(const ControlCommandRequest& request);

    DevicesStore::WeakRef devices_;
    Options options_;
    std::map<FilterHoldKey, TaskHandle> filterHoldLeases_;
    std::shared_ptr<const void> alive_ = std::make_shared<int>(0);
};

}  // namespace fw
