// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "App/Control/ControlHTTPParser.hpp"
#include "App/Control/ControlJSONWriter.hpp"
#include "App/Control/LoopbackListener.hpp"
#include "App/Control/ControlIconRenderer.hpp"
#include "App/Control/ControlHTTPResponse.hpp"
#include "App/Control/ControlProtocol.hpp"
#include "App/Control/HardwareDSPControl.hpp"
#include "App/DeviceStore/DevicesStore.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/TaskHandle.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

class ControlStateCache;
class GraphStore;
class HardwareDSPStatusModel;
struct FilterSlot;
struct LinkGroup;
struct PatchEndpoint;

/// What the control server is made with; tests change what they need.
struct ControlServerOptions {
    /// The control of a microphone's DSP controller, from the patch's model of it.
    std::function<std::shared_ptr<HardwareDSPControl>(const HardwareDSPStatusModel&)> dspControl =
        HardwareDSPControl::of;
    /// Draws the icon assets; the default draws none (every icon answers 404).
    ControlIconRenderer* icons = nullptr;
    /// Whether to listen at all; tests of the executor and the snapshot leave it off.
    bool listen = true;
    /// The loopback port (0: one the system picks, for tests).
    std::uint16_t port = 43218;
    /// Between a failed bind and the next attempt.
    Duration retryDelay = std::chrono::seconds(1);
    /// How long a connection may take to send a whole request after it was accepted or answered,
    /// and how long it may leave its answers untaken; then it is closed.
    Duration requestTimeout = std::chrono::seconds(5);
    /// The descriptors the server shares with the program's other servers for its clients.
    std::shared_ptr<ConnectionBudget> budget = ConnectionBudget::shared();
    /// How long commands of many connections run on the main queue before its other work has a turn.
    Duration commandTurn = std::chrono::milliseconds(2);
    /// How old the meters of the written state answer grow at most while clients read: it is made
    /// anew every half of this, and at once for a new revision. Zero makes it anew for every read.
    Duration stateAnswerAge = std::chrono::milliseconds(50);
};

/// The loopback HTTP server of the control API, version 1: a controller (a Stream Deck plug-in, a
/// script) reads the state of every patch and sends commands that change gains, mutes, filters, routes
/// and a microphone's DSP. The device store makes the one server and keeps it for its life.
///
/// It listens on 127.0.0.1 only, with a bearer token made anew for every run and published with the
/// port in "control.json". Requests are read and parsed on the server's network thread, which also
/// answers what needs no state; commands and icons are answered on the main queue, the commands of
/// all connections in turns that leave the main queue's other work its share. The polled snapshot is
/// served from its written answer in hand, which the main queue makes anew while clients read (see
/// ControlStateCache), so that no read waits for the main queue. Commands find the patch they name,
/// resolve its element, check the value, turn fader positions into linear gains and call one
/// operation of the patch store; every refusal is a CommandFailure thrown before anything changed.
/// Thread: main queue for every member, except encodeQueue() and the static helpers (any).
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

    static constexpr std::uint16_t defaultPort = 43218;
    /// The highest bind attempt: attempts 0…10, one second apart.
    static constexpr int lastAttempt = 10;

    /// Makes this run's token, writes the discovery file and starts listening on the main queue.
    explicit ControlServer(DevicesStore& devices, Options options = {});
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // ======================================================================================
    // Listening, reading, routing (ControlServer.cpp)
    // ======================================================================================

    /// The bearer token of this run.
    const std::string& token() const noexcept { return token_; }
    /// The port listened on; none before the listener is ready or after every attempt failed.
    std::optional<std::uint16_t> listeningPort() const;
    /// 32 random bytes in URL-safe Base64 without padding (43 characters); a random UUID's 32 hex
    /// digits when the system's random source fails.
    static std::string makeToken();
    /// "control.json" in the Application Support folder.
    static std::filesystem::path discoveryURL();
    /// Writes the discovery file atomically, file 0600 in a folder that loses its group and other
    /// rights (0700 when new; never widened); failures are logged and a stale file is taken away.
    void writeDiscovery() const;
    /// The router: 404 outside /v1/, then the token, then path, method and content type.
    ControlHTTPResponse route(const ControlHTTPRequest& request);
    /// The router's answers that read no state (unknown paths, a missing token, a wrong method);
    /// none for an authorised icon, state or command request. Thread: any.
    static std::optional<ControlHTTPResponse> answerWithoutState(const ControlHTTPRequest& request,
                                                                 const std::string& token);
    /// The path before the query: the first non-empty piece between "?", or the whole path.
    static std::string routingPath(const std::string& path);
    /// Whether the request carries "Bearer <token>", compared in constant time. Thread: any.
    static bool authorised(const ControlHTTPRequest& request, const std::string& token);
    /// A JSON answer; the fixed 500 body when a number is not finite.
    template <typename Record>
    static ControlHTTPResponse encodedJSON(int status, const Record& record,
                                           std::map<std::string, std::string> headers = {});
    static ControlHTTPResponse errorResponse(int status, const char* code, const char* message,
                                             std::map<std::string, std::string> headers = {});
    /// Serial queue that writes the polled snapshot off the main queue.
    static DispatchQueue& encodeQueue();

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

    // ======================================================================================
    // State snapshot, live levels, icon assets (ControlServer.State.cpp, ControlServer.Levels.cpp,
    // ControlServer.Icons.cpp)
    // ======================================================================================

    /// The snapshot of every patch: the cached one with fresh meters while the revision is unchanged
    /// and it is younger than the rebuild interval, else a new one. Stamps the client's access, which
    /// keeps the patches' meters at full rate for a while.
    ControlState state();
    /// A complete snapshot of the device store's patches.
    ControlState buildState(DevicesStore& devices);
    /// After how long a cached snapshot is built anew without a change ("controlStateRebuildMs",
    /// 200 ms); none when only a new revision rebuilds it.
    static std::optional<Duration> stateRebuildInterval();
    /// A copy of `state` with every meter read anew; rows are matched by id, never added or removed.
    ControlState refreshingLevels(ControlState state, DevicesStore& devices) const;

    /// The descriptor of an icon, its asset served until a snapshot build no longer names it.
    ControlIconDescriptor iconDescriptor(const std::string& kind, const std::string& key,
                                         const std::optional<std::string>& tint);
    ControlIconDescriptor sourceIcon(const PatchEndpoint& source, const GraphStore& patch);
    /// The PNG of an asset, or the 404 of an unknown or undrawable one.
    ControlHTTPResponse iconResponse(const std::string& assetID);
    /// Every symbol the snapshot names as a "standard" icon: the fixed ones and the curated filters'.
    static std::vector<std::string> standardIconKeys();
    /// The URL-safe, unpadded Base64 of "<kind> NUL <key> NUL <tint>": the same in every run.
    static std::string iconAssetID(const std::string& kind, const std::string& key,
                                   const std::optional<std::string>& tint);

    // Meter arithmetic of the snapshot's rows.
    struct Meter {
        std::vector<float> raw;
        std::vector<float> levels;
    };
    static std::vector<float> finite(std::vector<float> values);
    static Meter sourceMeter(const PatchEndpoint& source, const GraphStore& patch);
    static std::vector<float> groupLevels(const LinkGroup& group, const GraphStore& patch);
    static Meter groupSourceMeter(const LinkGroup& group, const GraphStore& patch);
    static Meter sinkMeter(const PatchEndpoint& sink, const GraphStore& patch);
    static std::vector<float> pairLevels(const std::vector<float>& levels, std::int64_t pair);
    static float groupGainMax(const LinkGroup& group, const GraphStore& patch);
    ControlHardwareDSPState hardwareDSPState(const HardwareDSPStatusModel& model) const;
    static ControlDSPParameterState dspParameterState(const DSPParameterDescriptor& descriptor,
                                                      const DSPParameterState* state);

private:
    struct Network;
    struct Session;
    struct CommandTurns;
    /// What the network thread's sessions know of the server; the server is touched only on the main
    /// queue and only while `alive` holds.
    struct Shared {
        ControlServer* server;
        std::weak_ptr<const void> alive;
        std::string token;
        std::shared_ptr<ControlStateCache> stateCache;
        std::shared_ptr<CommandTurns> commands;
    };
    void start(int attempt);
    void retry(int attempt);
    /// Takes a snapshot and has its answer written on the encoding queue for the reads.
    void makeStateAnswer();
    /// After an answer was written: the next one is made at once, in a while, or, while no client
    /// reads, not at all.
    void stateAnswerMade();
    /// Tells the network thread the device store's revision; while clients read, a new one has its
    /// answer made at once.
    void publishRevision();
    /// Applies waiting commands, one per connection in the order they came, until the turn's time is
    /// up, and has their answers written with one snapshot after them; another turn follows behind
    /// the main queue's other work while commands wait.
    void takeCommandTurn();
    ControlHTTPResponse commandResponse(const ControlHTTPRequest& request);
    /// A command request checked and read (media type, body, request id), or the refusal to send.
    /// Thread: any.
    static std::variant<ControlCommandRequest, ControlHTTPResponse> readCommand(const ControlHTTPRequest& request);
    /// Applies a read command (raising the revision); the refusal to answer with, or none.
    std::optional<ControlHTTPResponse> applyCommand(const ControlCommandRequest& command);
    /// The answer of applied commands whose snapshot after them is `state`, written as JSON already:
    /// the same bytes as the whole record written at once. Thread: any.
    static ControlHTTPResponse commandAnswer(std::uint64_t revision, const ControlHTTPResponse& state);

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

    struct IconAssetRequest {
        std::string kind;
        std::string key;
        std::optional<std::string> tint;
        friend auto operator<=>(const IconAssetRequest&, const IconAssetRequest&) = default;
    };
    struct CachedIcon {
        std::string assetID;
        ControlIconDescriptor descriptor;
    };

    ControlPatchState patchState(const GraphStore& patch);
    ControlSourceState sourceState(const PatchEndpoint& source, const GraphStore& patch);
    ControlSourceState sourceGroupState(const LinkGroup& group, const GraphStore& patch);
    ControlSinkState sinkState(const PatchEndpoint& sink, const GraphStore& patch);
    ControlSinkState sinkGroupState(const LinkGroup& group, const GraphStore& patch);
    ControlFilterState filterState(const FilterSlot& slot);

    DevicesStore::WeakRef devices_;
    Options options_;
    std::string token_;
    std::unique_ptr<Network> network_;
    std::map<FilterHoldKey, TaskHandle> filterHoldLeases_;
    std::map<std::string, IconAssetRequest> iconAssets_;
    std::map<IconAssetRequest, CachedIcon> iconDescriptorCache_;
    std::optional<ControlState> cachedState_;
    std::uint64_t cachedRevision_ = 0;
    MonoTime cachedAt_{};
    TaskHandle nextStateAnswer_;
    std::shared_ptr<const void> alive_ = std::make_shared<int>(0);
};

template <typename Record>
ControlHTTPResponse ControlServer::encodedJSON(int status, const Record& record,
                                               std::map<std::string, std::string> headers) {
    headers["Content-Type"] = "application/json; charset=utf-8";
    try {
        return ControlHTTPResponse{status, std::move(headers), ControlProtocol::encode(record)};
    } catch (const ControlJSONWriter::EncodingFailure&) {
        return ControlHTTPResponse{
            500,
            {{"Content-Type", "application/json; charset=utf-8"}},
            R"({"ok":false,"error":{"code":"encoding_failed","message":"Response encoding failed."}})"};
    }
}

}  // namespace fw
