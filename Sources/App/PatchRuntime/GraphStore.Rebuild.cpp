// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <numeric>

#include "App/PatchRuntime/DriverStatus.hpp"
#include "FerrowaveCore/AirPlay/AirPlayDiscovery.hpp"
#include "FerrowaveCore/AirPlay/AirPlayTarget.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "FerrowaveCore/Devices/DriverProbe.hpp"
#include "FerrowaveCore/Devices/SystemAudioPermission.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using Category = FWLog::Category;

constexpr const char* kUnitsLoading = "Filter laden noch — das Gerät startet gleich automatisch.";
constexpr const char* kPermissionAsked =
    "Das System fragt gerade die System-Audio-Freigabe ab — App-Quellen starten danach automatisch.";
constexpr std::string_view kPermissionAskedPrefix = "Das System fr";
constexpr const char* kPermissionDenied =
    "System-Audio verweigert — in den Datenschutz-Einstellungen des Desktops die Audioaufnahme für Ferrowave "
    "erlauben, dann Gerät neu starten.";
constexpr const char* kPermissionRefused = "System-Audio-Freigabe abgelehnt — App-Quellen bleiben still.";

long long wholeMilliseconds(Duration span) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
}

// The text that stops a patch for the driver's state; none lets it run. An outdated driver that is
// still loaded keeps working, so only one the audio system has not loaded stops the patch.
std::optional<std::string> driverStopText(DriverStatus::State state) {
    switch (state) {
        case DriverStatus::State::running: return std::nullopt;
        case DriverStatus::State::missing:
            return localized(
                "Audiotreiber nicht installiert — oben in der Titelleiste „Treiber fehlt“ klicken, um ihn zu "
                "installieren.");
        case DriverStatus::State::installedNotLoaded:
            return localized(
                "Audiotreiber installiert, aber nicht geladen — oben in der Titelleiste „Treiber gestoppt“ "
                "klicken.");
        case DriverStatus::State::outdated:
            if (DriverProbe::isDriverLoaded()) return std::nullopt;
            return localized(
                "Audiotreiber veraltet und nicht geladen — oben in der Titelleiste „Treiber veraltet“ "
                "klicken, um ihn zu aktualisieren.");
    }
    return std::nullopt;
}

}  // namespace

void GraphStore::rebuild(const std::string& reason) {
    const auto scope = edit();
    const std::string tag = tagged("rebuild");
    FWLog::info(Category::graph, tag + " ← " + reason);

    // The old engine plays on, silent, until the new one is ready or the patch stops; a start still
    // waiting for an older engine's fade gives way to this rebuild.
    run_.holdSilent();
    run_.dropWaitingStart();
    run_.cancelTapWork();
    loadMatrixIfNeeded();

    if (unitsStillLoading() || !run_.matrixSettled()) {
        run_.setPendingStart(true);
        setWarning(localized(kUnitsLoading));
        FWLog::info(Category::graph, tag + " verschoben — Units laden noch (pendingStart)");
        return;
    }
    run_.setPendingStart(false);

    const auto driverState = services_.driver.currentState();
    if (auto text = driverStopText(driverState)) {
        stop();
        FWLog::warn(Category::graph,
                    tag + " gestoppt — Treiber-Zustand: " + std::string(DriverStatus::toRaw(driverState)));
        setErrorMessage(std::move(*text));
        return;
    }

    const std::vector<std::string> deviceSources = engineSourceUIDs();
    const std::vector<std::string> engineSinks = presentEngineSinks();
    const std::vector<PatchEndpoint> appSources = document_.engineAppSources();
    SystemAudioNotices notices = askForSystemAudio(appSources);
    GatheredTaps taps = gatherTaps(appSources, notices);
    pruneTapsToOwnedCards();
    setActiveTapBundleIDs(taps.sourceUIDs);
    run_.setTappedObjects(taps.objects);

    if (stoppedWithoutSource(tag, deviceSources, appSources) ||
        stoppedWithoutCarryingOutput(tag, engineSinks))
        return;

    // Stop and release the old engine before the new one takes the devices and the units; its fade
    // plays first, so the new engine is built once that is over.
    run_.stopLevelTimer();
    // The AirPlay sessions go on in the new engine rather than ending with the old one and connecting
    // again.
    auto airPlay = run_.engine() ? run_.engine()->handOverAirPlayFeeders() : PatchEngine::AirPlayHandover{};
    retireEngine([this, tag, deviceSources, engineSinks, taps, notices, airPlay](Duration stop, Duration release) {
        FWLog::debug(Category::graph, fmt::format("{} alte Engine: stop {} ms · Freigabe {} ms", tag,
                                                  wholeMilliseconds(stop), wholeMilliseconds(release)));
        startEngine(tag, deviceSources, engineSinks, taps, notices, airPlay);
    });
}

void GraphStore::retireEngine(std::function<void(Duration, Duration)> next) {
    if (!next) return run_.retire(nullptr);
    run_.retire([this, next = std::move(next)](Duration stop, Duration release) {
        // What follows the fade (usually the new engine's start) is one change of its own.
        const auto scope = edit();
        next(stop, release);
    });
}

void GraphStore::startEngine(const std::string& tag, const std::vector<std::string>& deviceSources,
                             const std::vector<std::string>& engineSinks, const GatheredTaps& taps,
                             const SystemAudioNotices& notices, PatchEngine::AirPlayHandover airPlay) {
    const auto scope = edit();
    std::vector<std::string> engineSources = deviceSources;
    engineSources.insert(engineSources.end(), taps.sourceUIDs.begin(), taps.sourceUIDs.end());
    EngineBuses buses = assignBuses(engineSources);
    syncRoutes();
    PatchRun::EngineLayout layout{
        .directBuses = std::move(buses.direct), .chainBuses = std::move(buses.chainBuses), .matrixSinkUIDs = engineSinks};
    for (const auto& uid : engineSinks) {
        layout.matrixChannelCounts.push_back(2 * (sink(uid) ? document_.pairCount(uid) : 1));
    }
    run_.setLayout(std::move(layout));
    const std::vector<int>& channelCounts = run_.layout().matrixChannelCounts;

    const std::size_t busCount = buses.chains.size();
    auto engine = std::make_unique<PatchEngine>(deviceSources, engineSinks, taps.taps, std::move(buses.chains),
                                                std::move(buses.assignment), run_.matrixUnit(), resolveRoutes(),
                                                channelCounts, excludedSourceUIDs_);
    configure(*engine, deviceSources, engineSources, engineSinks);
    engine->takeOverAirPlayFeeders(std::move(airPlay));
    try {
        engine->start();
    } catch (const std::exception& error) {
        releaseProgramTaps();  // stopped like any other stop: the programs play on their own outputs
        withdrawLoopbackFlows();
        setIsRunning(false);
        setErrorMessage(std::string(error.what()));
        FWLog::error(Category::graph, tag + " Start fehlgeschlagen: " + error.what());
        return;
    }

    FWLog::info(Category::graph,
                fmt::format("{} läuft — quellen={}(+{} taps) sinks={} busse={} clientCh={}", tag,
                            deviceSources.size(), taps.sourceUIDs.size(), engineSinks.size(), busCount,
                            std::accumulate(channelCounts.begin(), channelCounts.end(), 0)));
    run_.adopt(std::move(engine));
    for (const auto& s : document_.sinks())
        if (s.kind == PatchEndpoint::Kind::airplay) run_.engine()->setAirPlayVolume(s.uid, airPlayDB(s.uid));
    setIsRunning(true);
    // Whether the canceller took its microphone is known only now, also when the patch ran before: the
    // microphones that ask for it are told as changed.
    for (const auto& s : document_.sources())
        if (s.echoCancelEnabled) edit().markInputControls(s.uid);
    fadeInOutput();
    // What kept program sources silent stays on the patch after the start.
    setErrorMessage(notices.strongest());
    if (warning_ && warning_->starts_with(kPermissionAskedPrefix)) setWarning(std::nullopt);
    applyBypasses();
    startLevelPolling();
    startAggregateWatchdog();
    notifyMutation();
}

// --- Steps of the rebuild ----------------------------------------------------------------------------

GraphStore::SystemAudioNotices GraphStore::askForSystemAudio(const std::vector<PatchEndpoint>& appSources) {
    // Program sources need the permission; the patch starts without it and they stay silent.
    SystemAudioNotices notices;
    if (appSources.empty()) return notices;
    switch (SystemAudioPermission::status()) {
        case SystemAudioPermission::Status::unknown:
            SystemAudioPermission::request([weak = weakRef()](bool granted) {
                DispatchQueue::main().async([weak, granted] {
                    GraphStore* self = weak.get();
                    if (!self) return;
                    if (!granted)
                        self->setErrorMessage(localized(kPermissionRefused));
                    else if (self->isRunning())
                        self->rebuild("System-Audio-Freigabe erteilt");
                });
            });
            setWarning(localized(kPermissionAsked));
            break;
        case SystemAudioPermission::Status::denied: notices.denied = localized(kPermissionDenied); break;
        case SystemAudioPermission::Status::authorized: break;
    }
    return notices;
}

bool GraphStore::stoppedWithoutSource(const std::string& tag, const std::vector<std::string>& deviceSources,
                                      const std::vector<PatchEndpoint>& appSources) {
    const bool deviceAvailable = std::any_of(
        deviceSources.begin(), deviceSources.end(),
        [&](const std::string& uid) { return !excludedSourceUIDs_.contains(uid) && inputDevice(uid); });
    // Program sources count even when none of them got a tap: they start with their programs.
    if (deviceAvailable || !appSources.empty()) return false;
    stop();
    FWLog::warn(Category::graph, tag + " gestoppt — keine Quelle angeschlossen");
    setErrorMessage(localized("Keine Quelle angeschlossen — gestoppt."));
    return true;
}

bool GraphStore::stoppedWithoutCarryingOutput(const std::string& tag,
                                              const std::vector<std::string>& engineSinks) {
    const bool carrying = std::any_of(document_.sinks().begin(), document_.sinks().end(), [&](const PatchEndpoint& s) {
        return s.enabled && s.connected &&
               (s.kind == PatchEndpoint::Kind::airplay || hardware_.outputDevice(s.uid));
    });
    if (carrying && !engineSinks.empty()) return false;
    const std::size_t configured = engineSinkUIDs().size();
    stop();
    FWLog::warn(
        Category::graph,
        fmt::format("{} gestoppt — kein tragender Ausgang (konfiguriert: {}, angeschlossen tragend: {})", tag,
                    configured, carrying));
    setErrorMessage(
        configured > 0 ? localized("Kein tragender Ausgang ANGESCHLOSSEN (Kopfhörer/Gerät fehlt) — gestoppt.")
                       : localized("Kein tragender Ausgang (an + verkabelt) — gestoppt."));
    return true;
}

GraphStore::EngineBuses GraphStore::assignBuses(const std::vector<std::string>& engineSources) const {
    // One bus per chain (switched-off chains and slots included: bypass is applied later), then one
    // per source without a chain; sources of one chain share its bus.
    EngineBuses buses;
    for (const auto& chain : document_.chains()) {
        std::vector<PatchEngine::Unit> units;
        for (const auto& slot : chain.slots)
            if (slot.unit) units.push_back(slot.unit);
        buses.chainBuses.try_emplace(chain.id, static_cast<int>(buses.chains.size()));
        buses.chains.push_back(std::move(units));
    }
    for (const auto& uid : engineSources) {
        const PatchEndpoint* s = source(uid);
        if (s && s->chainID) {
            if (const auto chain = chainIndex(*s->chainID)) {
                buses.assignment.push_back(*chain);
                continue;
            }
        }
        const auto [entry, added] = buses.direct.try_emplace(uid, static_cast<int>(buses.chains.size()));
        if (added) buses.chains.emplace_back();
        buses.assignment.push_back(entry->second);
    }
    return buses;
}

void GraphStore::configure(PatchEngine& engine, const std::vector<std::string>& deviceSources,
                           const std::vector<std::string>& engineSources,
                           const std::vector<std::string>& engineSinks) {
    engine.echoReference = echoReferenceConfig(deviceSources);
    engine.airPlayResolver = [&discovery = services_.airPlay](
                                 const std::string& deviceID) -> std::optional<AirPlaySinkFeeder::Endpoint> {
        const auto endpoint = discovery.endpoint(deviceID);
        if (!endpoint) return std::nullopt;
        return AirPlaySinkFeeder::Endpoint{endpoint->host, endpoint->port, endpoint->announcement};
    };
    // Called on a feeder's queue: it only hands the state to the main queue.
    engine.setOnAirPlayStateChange(
        [weak = weakRef()](const std::string& uid, AirPlaySinkFeeder::State state) {
            DispatchQueue::main().async([weak, uid, state] {
                GraphStore* self = weak.get();
                if (!self) return;
                auto states = self->airPlayStates_;
                states[uid] = state;
                self->setAirPlayStates(std::move(states));
                FWLog::info(Category::airplay,
                            "Karte " + uid + " → " + std::string(AirPlaySinkFeeder::toRaw(state)));
            });
        });
    // The sound server left the patch's I/O unrun and the hardware layer made it anew: the user heard a
    // gap, and hears why.
    engine.onIORecovered = [weak = weakRef()] {
        GraphStore* self = weak.get();
        if (!self) return;
        const auto scope = self->edit();
        FWLog::warn(Category::graph, self->tagged("io") + " Audioverbindung neu aufgebaut — lief im Audiosystem nicht");
        self->setErrorMessage(localized("Der Patch lief im Audiosystem nicht mehr — seine Audioverbindung wurde neu "
                                        "aufgebaut."));
    };
    engine.tuning = engineTuning(engineSinks);
    // A program source's program that starts while the patch runs is taken before it is heard elsewhere.
    for (const auto& source : document_.engineAppSources())
        if (source.uid != systemAudioUID) engine.awaitedPrograms.push_back(source.uid);

    std::vector<float> gains;
    std::vector<InputBridge::DuckSetting> ducks;
    std::vector<InputBridge::AGCSetting> levelling;
    for (const auto& uid : engineSources) {
        const auto pair = effectiveGainPair(uid);
        gains.insert(gains.end(), pair.begin(), pair.end());
        ducks.push_back(duckSetting(uid, engineSources));
        levelling.push_back(agcSetting(uid));
    }
    engine.setSourceGains(std::move(gains));
    engine.setSourceDucks(std::move(ducks));
    engine.setSinkDuckMasks(run_.sinkDuckMasks());
    engine.setSourceAGC(std::move(levelling));
    engine.setOutputVolume(0);
}

bool GraphStore::unitsStillLoading() const {
    return std::any_of(document_.chains().begin(), document_.chains().end(), [](const FilterChain& chain) {
        return std::any_of(chain.slots.begin(), chain.slots.end(),
                           [](const FilterSlot& slot) { return !slot.unit && !slot.loadFailed; });
    });
}

std::vector<std::string> GraphStore::presentEngineSinks() const {
    // Without a matrix every output hears the whole mix, so only carrying sinks are outputs.
    std::vector<std::string> candidates;
    if (run_.matrixUnit()) {
        candidates = engineSinkUIDs();
    } else {
        for (const auto& s : document_.sinks())
            if (s.enabled && s.connected) candidates.push_back(s.uid);
    }
    std::vector<std::string> present;
    for (auto& uid : candidates) {
        if (AirPlayTarget::isUID(uid) || hardware_.outputDevice(uid)) present.push_back(std::move(uid));
    }
    return present;
}

EngineTuning GraphStore::engineTuning(const std::vector<std::string>& engineSinks) const {
    auto& defaults = UserDefaults::standard();
    int ioBufferFrames = static_cast<int>(defaults.integerValue("ioBufferFrames").value_or(256));
    const int primeFrames = static_cast<int>(defaults.integerValue("primeFrames").value_or(0));
    for (const auto& uid : engineSinks) {
        const AudioDevice* device = hardware_.outputDevice(uid);
        if (!device || !DeviceTransport::isBluetooth(device->id)) continue;
        // Bluetooth outputs drop out with small buffers.
        if (ioBufferFrames < 1024) {
            FWLog::info(Category::graph, fmt::format("{} Bluetooth-Ziel erkannt — IO-Puffer 1024 statt {}",
                                                     tagged("rebuild"), ioBufferFrames));
            ioBufferFrames = 1024;
        }
        break;
    }
    return EngineTuning{.ioBufferFrames = ioBufferFrames, .primeFrames = primeFrames};
}

// --- The matrix mixer ------------------------------------------------------------------------------------

void GraphStore::loadMatrixIfNeeded() {
    run_.loadMatrix([this] { resumePendingStartIfReady(); });
}

void GraphStore::resumePendingStartIfReady() {
    const auto scope = edit();
    if (!run_.pendingStart() || unitsStillLoading() || !run_.matrixSettled()) return;
    run_.setPendingStart(false);
    dropUnitsLoadingWarning();
    rebuild("pendingStart eingelöst — Units bereit");
}

void GraphStore::dropUnitsLoadingWarning() {
    if (warning_ == localized(kUnitsLoading)) setWarning(std::nullopt);
}

// --- Routes -----------------------------------------------------------------------------------------

void GraphStore::syncRoutes() {
    const auto scope = edit();
    rewire(Routing::syncRoutes(document_));
    edit().setRoutesMigrated(true);
}

// --- Fade-in ------------------------------------------------------------------------------------------

void GraphStore::fadeInOutput() {
    run_.fadeIn([this] { applyOutputVolume(); });
}

}  // namespace fw
