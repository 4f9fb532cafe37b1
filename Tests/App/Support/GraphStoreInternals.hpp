// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "App/PatchRuntime/GraphStore.hpp"

namespace fw::test {

/// What tests reach inside a patch store beyond its operations: the raw setters that arrange a state
/// without the store's rules, the single steps of its endings, rebuilds and refreshes, and its engine
/// bookkeeping. Only tests use it; the program goes through the operations.
class GraphStoreInternals {
public:
    // Keeps a reference only, so the store must outlive this object. It has no state of its own,
    // and several of them over one store see the same data.
    explicit GraphStoreInternals(GraphStore& store) : store_(store) {}

    // --- What a process holds for all stores: put back between tests ------------------------------------
    static void forgetSharedUnitCatalog() { GraphStore::forgetSharedUnitCatalog(); }
    static void forgetDefaultPairNames() { GraphStore::forgetDefaultPairNames(); }

    // --- Raw setters --------------------------------------------------------------------------------
    void setSources(std::vector<PatchEndpoint> sources) { store_.setSources(std::move(sources)); }
    void setSinks(std::vector<PatchEndpoint> sinks) { store_.setSinks(std::move(sinks)); }
    void setChains(std::vector<FilterChain> chains) { store_.setChains(std::move(chains)); }
    void setRoutes(std::vector<RouteConfig> routes) { store_.setRoutes(std::move(routes)); }
    void setLinkGroups(std::vector<LinkGroup> groups) { store_.setLinkGroups(std::move(groups)); }
    // GraphStoreTest::showDevices() fills the device lists through this setter and setOutputs(),
    // after sorting the simulated devices by direction. A test that calls them directly decides
    // alone which devices the store believes in.
    void setInputs(std::vector<AudioDevice> devices) { store_.setInputs(std::move(devices)); }
    void setOutputs(std::vector<AudioDevice> devices) { store_.setOutputs(std::move(devices)); }
    void setOutputVolumes(const GraphStore::Volumes& volumes) { store_.setOutputVolumes(volumes); }
    void setOutputVolumeSupport(const GraphStore::Flags& flags) { store_.setOutputVolumeSupport(flags); }
    void setOutputHWMuted(const GraphStore::Flags& muted) { store_.setOutputHWMuted(muted); }
    void setInputHWVolumes(const GraphStore::Volumes& volumes) { store_.setInputHWVolumes(volumes); }
    // Support and value are separate fields of InputControls (see inputVolumeSupport() and
    // inputHWVolumes()), so a test that needs both calls both setters.
    void setInputVolumeSupport(const GraphStore::Flags& flags) { store_.setInputVolumeSupport(flags); }
    void setInputHWMuted(const GraphStore::Flags& muted) { store_.setInputHWMuted(muted); }
    void setInputHWMuteSupport(const GraphStore::Flags& flags) { store_.setInputHWMuteSupport(flags); }
    void setHardwareDSPModels(GraphStore::HardwareDSPModels models) { store_.setHardwareDSPModels(std::move(models)); }
    void setExcludedSourceUIDs(std::set<std::string> uids) { store_.setExcludedSourceUIDs(std::move(uids)); }
    void setAirPlayStates(std::map<std::string, AirPlaySinkFeeder::State> states) {
        store_.setAirPlayStates(std::move(states));
    }
    // Passes on the flag alone. To get a patch that was really started, use
    // GraphStoreTest::start(), which goes through rebuild() and then lets virtual time pass.
    void setIsRunning(bool running) { store_.setIsRunning(running); }
    void setAvailableUnits(std::vector<AudioUnitDescriptor> units) { store_.setAvailableUnits(std::move(units)); }
    void setWarning(std::optional<std::string> text) { store_.setWarning(std::move(text)); }
    void setSampleRateFixTarget(std::optional<double> rate) { store_.setSampleRateFixTarget(rate); }
    void setErrorMessage(std::optional<std::string> text) { store_.setErrorMessage(std::move(text)); }
    void setMicDenied(bool denied) { store_.setMicDenied(denied); }

    // --- Steps ----------------------------------------------------------------------------------------
    void refreshOutputVolumes() { store_.refreshOutputVolumes(); }
    void refreshInputControls() { store_.refreshInputControls(); }
    void updateWarning() { store_.updateWarning(); }
    void enforceHeldSampleRates() { store_.enforceHeldSampleRates(); }
    void enforceExclusiveOutputs() { store_.enforceExclusiveOutputs(); }
    void syncAirPlayVolumeState() { store_.syncAirPlayVolumeState(); }
    // The slot is named by its id, so the caller needs the id of a slot in the store's chains, not
    // a position in them.
    void loadUnit(const UUID& slotID, const AudioUnitDescriptor& descriptor) { store_.loadUnit(slotID, descriptor); }
    void loadPendingUnits() { store_.loadPendingUnits(); }
    void loadAvailableUnitsIfNeeded() { store_.loadAvailableUnitsIfNeeded(); }
    void resumePendingStartIfReady() { store_.resumePendingStartIfReady(); }
    void applyBypasses() { store_.applyBypasses(); }
    void applySourceDucks() { store_.applySourceDucks(); }
    void applySourceAGC() { store_.applySourceAGC(); }

    // --- Route resolution and engine bookkeeping --------------------------------------------------------
    std::vector<MatrixRoute> resolveRoutes() const { return store_.resolveRoutes(); }
    /// The engine layout a start would give, without an engine: a bus for every source (none left out
    /// for a missing device or program) and every sink an output; resolveRoutes() then names them all.
    void layOutForEverySource() {
        // Takes the uids from sources() and not from activeSources(), which is what gives a source
        // a bus even when its device or program is absent.
        std::vector<std::string> uids;
        for (const auto& s : store_.sources()) uids.push_back(s.uid);
        auto buses = store_.assignBuses(uids);
        // Direct and chain buses come from the same assignBuses() call, so both halves of the
        // layout belong to one numbering. Calling it separately for each half would lose that
        // guarantee.
        PatchRun::EngineLayout layout{.directBuses = buses.direct, .chainBuses = buses.chainBuses};
        // The two sink lists are parallel: entry i of both describes the same sink, so they must
        // be extended together and in the order of sinks().
        for (const auto& s : store_.sinks()) {
            layout.matrixSinkUIDs.push_back(s.uid);
            // The document counts channel pairs while the layout counts channels. Sinks "spk" with
            // one pair and "phones" with two give the uids {spk, phones} and the counts {2, 4}.
            layout.matrixChannelCounts.push_back(2 * store_.document().pairCount(s.uid));
        }
        // Handed over last, because the layout is moved away and must be complete by then. It is a
        // snapshot of the sources and sinks of this moment: arrange those first, and call this
        // again after changing them, before asking resolveRoutes().
        store_.run_.setLayout(std::move(layout));
    }
    // Copies the gains, in their order, into an owned vector, so that a test can compare them with
    // a plain list and keep them after the store changes.
    std::vector<float> effectiveGainPair(std::string_view sourceUID) const {
        const auto pair = store_.effectiveGainPair(sourceUID);
        return {pair.begin(), pair.end()};
    }
    // The order of the sources is supplied by the caller and not read from the engine layout, so a
    // test can ask about an order without any engine running.
    InputBridge::DuckSetting duckSetting(std::string_view sourceUID, const std::vector<std::string>& order) const {
        return store_.duckSetting(sourceUID, order);
    }
    InputBridge::AGCSetting agcSetting(std::string_view sourceUID) const { return store_.agcSetting(sourceUID); }
    std::optional<PatchEngine::EchoReferenceConfig> echoReferenceConfig(const std::vector<std::string>& uids) const {
        return store_.echoReferenceConfig(uids);
    }
    bool outputMuteGated(std::string_view sinkUID) const { return store_.outputMuteGated(sinkUID); }
    double airPlayDB(std::string_view sinkUID) const { return store_.airPlayDB(sinkUID); }
    std::vector<AudioDevice> activeSources() const { return store_.activeSources(); }
    std::vector<AudioDevice> outputDevices() const { return store_.outputDevices(); }
    bool pendingStart() const { return store_.run_.pendingStart(); }
    // This accessor and those below it hand out references instead of copies. What they show can
    // change with the next step of the store, and they must not be used after it is gone; copy the
    // value first to compare before and after a rebuild.
    const PatchEngine::Unit& matrixUnit() const { return store_.run_.matrixUnit(); }
    const std::set<UUID>& loadingUnitIDs() const { return store_.loadingUnitIDs(); }
    const PatchRun::TapCache& tapCache() const { return store_.run_.tapCache(); }
    const std::set<AudioObjectID>& activeTapObjectIDs() const { return store_.run_.tappedObjects(); }
    // Shows the direct buses of the layout last set, be it by the store itself or by
    // layOutForEverySource(). The chain buses are not part of this map.
    const std::map<std::string, int>& engineDirectBuses() const { return store_.run_.layout().directBuses; }
    // Position matters here: the entry at the same index of engineMatrixChannelCounts() is the
    // channel count of this sink.
    const std::vector<std::string>& engineMatrixSinkUIDs() const { return store_.run_.layout().matrixSinkUIDs; }
    const std::vector<int>& engineMatrixChannelCounts() const { return store_.run_.layout().matrixChannelCounts; }
    const std::map<std::string, std::uint64_t>& externalSourceDucks() const { return store_.run_.externalSourceDucks(); }
    const std::map<std::string, std::uint64_t>& externalSinkDucks() const { return store_.run_.externalSinkDucks(); }

private:
    // Constness of this object does not reach through the reference, so a const method could still
    // change the store. Any new method that changes something must therefore stay non-const, or it
    // becomes callable on a store held as const.
    GraphStore& store_;
};

// Returned by value, for use in one expression such as internals(store).setInputs(...). The
// temporary may die at once, since the changes land in the store itself.
inline GraphStoreInternals internals(GraphStore& store) {
    return GraphStoreInternals(store);
}

/// Read access to a store held as const.
inline const GraphStoreInternals internals(const GraphStore& store) {
    // The constructor wants a mutable store, hence the cast; the const return type is what then
    // blocks the setters and steps, as these are non-const. Copying the result into a plain "auto"
    // variable drops that const and with it the protection, so call methods on the result directly
    // or bind it as const.
    return GraphStoreInternals(const_cast<GraphStore&>(store));
}

}  // namespace fw::test
