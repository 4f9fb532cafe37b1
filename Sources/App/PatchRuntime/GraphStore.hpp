// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "App/Ducking/DuckPatch.hpp"
#include "App/PatchModel/CardColumns.hpp"
#include "App/PatchModel/ElementRef.hpp"
#include "App/PatchModel/FilterChain.hpp"
#include "App/PatchModel/LevelModel.hpp"
#include "App/PatchModel/LinkGroup.hpp"
#include "App/PatchModel/PatchChange.hpp"
#include "App/PatchModel/PatchConfig.hpp"
#include "App/PatchModel/PatchDocument.hpp"
#include "App/PatchModel/PatchEndpoint.hpp"
#include "App/PatchModel/RouteConfig.hpp"
#include "App/PatchModel/Routing.hpp"
#include "App/PatchRuntime/AudioDeviceLists.hpp"
#include "App/PatchRuntime/GraphStoreServices.hpp"
#include "App/PatchRuntime/InputControls.hpp"
#include "App/PatchRuntime/LoopbackFlows.hpp"
#include "App/PatchRuntime/OutputControls.hpp"
#include "App/PatchRuntime/PatchHardware.hpp"
#include "App/PatchRuntime/PatchRun.hpp"
#include "App/PatchRuntime/ProgramLists.hpp"
#include "FerrowaveCore/AirPlay/AirPlaySinkFeeder.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "FerrowaveCore/Devices/AudioProcessLister.hpp"
#include "FerrowaveCore/Engine/InputBridge.hpp"
#include "FerrowaveCore/Engine/MatrixRoute.hpp"
#include "FerrowaveCore/Engine/PatchEngine.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "Foundation/Signal.hpp"
#include "Foundation/Subscription.hpp"
#include "Foundation/TaskHandle.hpp"
#include "Foundation/Time.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

namespace test {
class GraphStoreInternals;
}

class AudioUnit;
class HardwareDSPStatusModel;
struct CuratedFilter;
struct ScenarioHardware;

/// The store of one patch, a façade over three parts: its description (a `PatchDocument`: sources,
/// sinks, chains, routes, link groups, output gain and mute), the devices and hardware controls its cards
/// show (a `PatchHardware`), and while it runs the `PatchEngine` built from it with the supervision around
/// that engine (a `PatchRun`). The store keeps the operations that span them and the device services.
///
/// Every operation is one edit of the document: whatever it changes, the patch's stored lists and the
/// store's own state alike, is told once when it ends, as one `PatchChange` (`changed`) preceded by
/// the `<property>Changed` signal of each property it changed and followed by `publishedChanged`. An
/// operation that is refused or changes nothing tells nothing; one called inside another joins it. The
/// editing and runtime operations are members split by concern over GraphStore.<Concern>.cpp, each
/// section below naming its file.
///
/// Delayed work and callbacks hold the store through weakRef() and do nothing once it is gone;
/// destroying a store stops nothing (the device store stops it first).
/// Thread: main queue for every member.
class GraphStore final : public DuckPatch {
public:
    using Flags = std::map<std::string, bool>;
    using Volumes = std::map<std::string, float>;
    using HardwareDSPModels = std::map<std::string, std::shared_ptr<HardwareDSPStatusModel>>;

    /// A reference that does not keep the store alive.
    class WeakRef {
    public:
        /// The store, or null once it is gone.
        GraphStore* get() const { return alive_.expired() ? nullptr : store_; }

    private:
        friend class GraphStore;
        WeakRef(GraphStore* store, std::weak_ptr<const void> alive)
            : store_(store), alive_(std::move(alive)) {}
        GraphStore* store_;
        std::weak_ptr<const void> alive_;
    };

    /// The uid of the system-audio source: everything playing, except this program.
    static constexpr std::string_view systemAudioUID = "fw.system-audio";

    // ======================================================================================
    // Construction, migrations (GraphStore.cpp)
    // ======================================================================================

    /// A new patch; `seedDefaults` gives it the voice chain "Stimme" (high-pass, voice isolation,
    /// units still to load) and marks it for its first input at the next device refresh.
    GraphStore(std::string name, bool seedDefaults, GraphStoreServices services);
    /// A patch restored from its stored form, with every load-time migration: legacy filters become a
    /// chain "Filter", loopback sinks that are also sources are dropped, an unknown icon or colour
    /// takes the default, the own device sink is re-enabled or appended, stored lanes become routes once,
    /// and the lanes settle as they play (PatchDocument). Never fails.
    GraphStore(const PatchConfig& config, GraphStoreServices services);
    ~GraphStore() override;
    GraphStore(const GraphStore&) = delete;
    GraphStore& operator=(const GraphStore&) = delete;

    WeakRef weakRef() { return WeakRef(this, alive_); }

    /// The stored patch and its rules, read-only; every change goes through the store's operations.
    const PatchDocument& document() const noexcept { return document_; }

    /// Once per operation that changed something, naming what it changed: the patch's lists and their
    /// items, its devices and hardware controls, its status. Follows the per-property signals below.
    Signal<const PatchChange&> changed;
    /// After any published property changed, once per operation, after `changed`: for observers of the
    /// whole store.
    Signal<> publishedChanged;

    // ======================================================================================
    // Identity and patch model (published; persisted through the snapshot)
    // ======================================================================================
    // Each `<property>Changed` signal below is emitted at most once per operation, with the value it
    // ended with, and only when the operation changed it.

    const UUID& id() const noexcept override { return document_.id(); }
    /// "FW-" + the id: the uid of the patch's own virtual device and of its sink.
    std::string ownDeviceUID() const { return document_.ownDeviceUID(); }

    const std::string& name() const noexcept override { return document_.name(); }
    /// Calls the mutation hook.
    void setName(std::string name);
    Signal<const std::string&> nameChanged;

    const std::vector<PatchEndpoint>& sources() const noexcept override { return document_.sources(); }

    /// Always holds the own device sink.
    const std::vector<PatchEndpoint>& sinks() const noexcept override { return document_.sinks(); }

    /// Every filter of the patch bypassed; not persisted.
    bool isBypassed() const noexcept { return document_.isBypassed(); }
    /// Re-applies the bypass flags; no mutation hook.
    void setIsBypassed(bool bypassed);
    Signal<bool> bypassedChanged;

    float outputGain() const noexcept { return document_.outputGain(); }
    /// The volume sound for a change above 1e-4, the engine's output volume, the virtual device's
    /// volume 33 ms later, the mutation hook (GraphStore.OutputVolume.cpp).
    void setOutputGain(float gain);

    bool outputMuted() const noexcept { return document_.outputMuted(); }
    /// The engine's output volume, the virtual device's mute, the mutation hook.
    void setOutputMuted(bool muted);

    const std::vector<RouteConfig>& routes() const noexcept { return document_.routes(); }

    const std::vector<LinkGroup>& linkGroups() const noexcept { return document_.linkGroups(); }
    Signal<const std::vector<LinkGroup>&> linkGroupsChanged;

    /// View state, not persisted.
    const std::set<UUID>& collapsedLinkGroups() const noexcept { return document_.collapsedLinkGroups(); }
    void setCollapsedLinkGroups(std::set<UUID> ids) { edit().setCollapsedLinkGroups(std::move(ids)); }
    Signal<const std::set<UUID>&> collapsedLinkGroupsChanged;

    const std::vector<FilterChain>& chains() const noexcept { return document_.chains(); }

    /// Symbol name of the patch's icon; "waveform" by default.
    const std::string& iconName() const noexcept { return document_.iconName(); }
    /// Calls the mutation hook.
    void setIconName(std::string iconName);

    /// A DeviceThemeColor raw value; "teal" by default.
    const std::string& colorKey() const noexcept { return document_.colorKey(); }
    /// Calls the mutation hook.
    void setColorKey(std::string colorKey);
    Signal<const std::string&> colorKeyChanged;

    bool routesMigrated() const noexcept { return document_.routesMigrated(); }
    bool laneRoutesMigrated() const noexcept { return document_.laneRoutesMigrated(); }
    /// A new patch still to get its first input from the device refresh; not persisted.
    bool seedDefaults() const noexcept { return seedDefaults_; }
    /// Sinks an exclusive output switched off, to switch on again.
    const std::optional<std::vector<std::string>>& exclusiveRestoreUIDs() const noexcept {
        return document_.exclusiveRestoreUIDs();
    }

    // ======================================================================================
    // Device lists and hardware controls (published; filled by the device refresh)
    // ======================================================================================

    /// The devices, programs and hardware controls of the patch, by reference; changed only through the
    /// store's operations, each change told in `changed` (`inputs`, `outputs`, `outputControls`, …).
    const PatchHardware& hardware() const noexcept { return hardware_; }

    /// Input-capable devices (hardware().inputs()).
    const std::vector<AudioDevice>& inputs() const noexcept { return hardware_.inputs(); }
    Signal<const std::vector<AudioDevice>&> inputsChanged;

    /// Output-capable devices, the driver's virtual devices included (hardware().outputs()).
    const std::vector<AudioDevice>& outputs() const noexcept { return hardware_.outputs(); }
    Signal<const std::vector<AudioDevice>&> outputsChanged;

    /// hardware().availableProcesses() changed.
    Signal<const std::vector<AudioProcessInfo>&> availableProcessesChanged;

    /// The uid of each sink whose hardware controls changed, once per operation.
    Signal<const std::string&> outputControlsChanged;

    /// The hardware-DSP model of each source whose microphone has one.
    const HardwareDSPModels& hardwareDSPModels() const noexcept { return hardwareDSPModels_; }

    /// Program sources that got a process tap in the last rebuild, in source order.
    const std::vector<std::string>& activeTapBundleIDs() const noexcept { return activeTapBundleIDs_; }

    /// Device sources the capture watchdog left out until the next stop.
    const std::set<std::string>& excludedSourceUIDs() const noexcept { return excludedSourceUIDs_; }

    /// The installed effect units, from the catalogue all stores share.
    const std::vector<AudioUnitDescriptor>& availableUnits() const noexcept { return availableUnits_; }

    // ======================================================================================
    // Status (published)
    // ======================================================================================

    /// Last reported state of each AirPlay sink's speaker.
    const std::map<std::string, AirPlaySinkFeeder::State>& airPlayStates() const noexcept {
        return airPlayStates_;
    }

    /// The engine runs.
    bool isRunning() const noexcept { return isRunning_; }
    Signal<bool> runningChanged;

    /// The patch's yellow line.
    const std::optional<std::string>& warning() const noexcept { return warning_; }
    Signal<const std::optional<std::string>&> warningChanged;

    /// The rate offered for aligning the devices.
    std::optional<double> sampleRateFixTarget() const noexcept { return sampleRateFixTarget_; }
    Signal<std::optional<double>> sampleRateFixTargetChanged;

    /// The patch's red line.
    const std::optional<std::string>& errorMessage() const noexcept { return errorMessage_; }
    Signal<const std::optional<std::string>&> errorMessageChanged;

    bool micDenied() const noexcept { return micDenied_; }
    Signal<bool> micDeniedChanged;

    // ======================================================================================
    // Engine, persistence hook, resumption (read access for the device store, servers, tests)
    // ======================================================================================

    /// The meters, in a model of their own.
    LevelModel& levels() noexcept { return run_.levels(); }
    const LevelModel& levels() const noexcept { return run_.levels(); }
    /// The running engine; null while stopped.
    PatchEngine* engine() noexcept { return run_.engine(); }
    const PatchEngine* engine() const noexcept { return run_.engine(); }

    /// The persistence hook; every committed edit calls it. Null until the device store sets it.
    void setOnMutation(std::function<void()> onMutation) { onMutation_ = std::move(onMutation); }
    /// The patch was running when last saved; the device store's resumption reads and clears it.
    bool shouldAutoResume() const noexcept { return shouldAutoResume_; }
    void setShouldAutoResume(bool resume) { shouldAutoResume_ = resume; }

    // ======================================================================================
    // Model queries (GraphStore.Queries.cpp; the rest on document())
    // ======================================================================================

    std::vector<std::string> engineSourceUIDs() const { return document_.engineSourceUIDs(); }
    std::vector<std::string> engineSinkUIDs() const { return document_.engineSinkUIDs(); }
    std::vector<FilterSlot> allFilterSlots() const { return document_.allFilterSlots(); }
    float pairGain(std::string_view sinkUID, int pair) const { return document_.pairGain(sinkUID, pair); }
    bool isPairMuted(std::string_view sinkUID, int pair) const { return document_.isPairMuted(sinkUID, pair); }
    /// The first input device with the uid.
    std::optional<AudioDevice> inputDevice(std::string_view uid) const override;
    /// The first output device with the uid.
    std::optional<AudioDevice> outputDevice(std::string_view uid) const override;
    /// The source's echo output, else the system's default output (GraphStore.Routes.cpp).
    std::optional<std::string> echoOutputUID(std::string_view sourceUID) const;
    /// The system's default output, read from the audio system each time.
    std::optional<std::string> defaultOutputUID() const;

    // ======================================================================================
    // Run control (GraphStore.RunControl.cpp, GraphStore.Rebuild.cpp)
    // ======================================================================================

    /// Restarts the patch from its description: postponed while units load, stopped with a message
    /// when the driver, a source or a carrying output is missing, otherwise a new engine with the
    /// taps, buses, routes and live settings, faded in. `reason` is only logged.
    void rebuild(const std::string& reason);
    /// Drops the routes whose ends are gone, seeds default routes once (Routing::syncRoutes()).
    void syncRoutes();

    /// Stops and drops the engine and the supervision, lets go of the program taps (a tap keeps its
    /// programs off their own outputs) and clears the meters; logs and saves when the patch was running.
    void stop();
    /// Stops a running patch; starts a stopped one.
    void toggleRun();
    /// Includes every device source again (the capture watchdog's exclusions end), then rebuilds "Start".
    void start();
    /// Reads the microphone permission into micDenied, asking the user when nobody has decided yet,
    /// then refreshes (on `devices` and `programs` when given and the permission is known, else on a
    /// reading of its own); an answer that comes after the store is gone is dropped.
    void requestMicAndRefresh(std::shared_ptr<const AudioDeviceLists> devices = nullptr,
                              std::shared_ptr<const ProgramLists> programs = nullptr);
    /// Unregisters every hardware-DSP model from its controller and drops the models.
    void releaseHardwareDSPObservers();
    /// Loads the slot holding this very unit anew, with the unit's current state, out of process where
    /// its id is marked for that; closes its editor windows first. False when no slot of the patch
    /// holds it (the device store then asks the next patch).
    bool reloadUnit(const AudioUnitNode& unit);
    /// The hardware-DSP model of the source, or null.
    std::shared_ptr<HardwareDSPStatusModel> hardwareDSPModel(std::string_view sourceUID) const;

    // ======================================================================================
    // Chains and filters: editing, bypass holds, parameters (GraphStore.Chains.cpp)
    // ======================================================================================

    /// Switches a filter on or off; a switched-off filter stays in the signal path, bypassed. Live.
    void setFilterEnabled(const UUID& slotID, bool enabled);
    void toggleFilter(const UUID& slotID);
    /// A/B listening on a loaded unit, the model untouched: while held, a switched-off filter is heard
    /// unless its patch is bypassed or its chain is off; released, the bypass rule holds again.
    void holdFilter(const UUID& slotID, bool held);
    /// While held, the loaded unit is bypassed whatever the switches say; released, the rule holds again.
    void holdBypass(const UUID& slotID, bool held);
    /// Writes a parameter of a loaded unit: "macro" (its knob, limited to 0…1) on a curated slot, a
    /// parameter address in decimal on any other (limited to the parameter's range). False, with
    /// nothing written, for a value that is not finite, a slot without a loaded unit or parameters,
    /// or an id the slot does not take.
    bool setFilterParameter(const UUID& slotID, const std::string& parameterID, float value);
    /// The knob position of a curated slot ("macro"), or the value at a decimal address of another.
    std::optional<float> filterParameterValue(const UUID& slotID, const std::string& parameterID) const;
    /// The loaded unit of the slot; null while it loads, failed or for no such slot.
    PatchEngine::Unit effectUnit(const UUID& slotID) const;

    void setChainEnabled(const UUID& chainID, bool enabled);
    void toggleChainEnabled(const UUID& chainID);
    /// Limited to 0…2 (NaN: 0); the volume sound, then the running engine's crosspoints.
    void setChainGain(const UUID& chainID, float gain);
    /// Stores the name without white space around it; a blank name changes nothing.
    void renameChain(const UUID& chainID, const std::string& name);

    /// Appends an empty chain "Filter <n>" routed to every sink.
    void addChain();
    /// Appends the chain "Stimme" (high-pass, voice isolation) routed to every sink, and loads its units.
    void addVoiceChain();
    /// Appends a slot for the effect to the chain and loads its unit; admits again an effect that was
    /// skipped after a crash.
    void addFilter(const AudioUnitDescriptor& descriptor, const UUID& chainID);
    /// Appends a slot for the curated filter; its unit gets the filter's starting state when it loads.
    void addCuratedFilter(const CuratedFilter& curated, const UUID& chainID);
    /// Removes the slot; a running engine lets go of its unit live where it can, else the patch rebuilds.
    void removeFilter(const UUID& slotID);
    /// Moves the chain's slot at `from` to stand before the slot that stood at `to` (the slot count: to the
    /// end), in one change of the chains; a running engine keeps its order until the next rebuild.
    /// Nothing happens for a chain that is gone, an offset out of range, or a move that changes nothing.
    void moveFilter(const UUID& chainID, std::size_t from, std::size_t to);
    /// Ends a reordering gesture that left a new order: a running engine takes it by a rebuild
    /// ("Filter-Reihenfolge committed"), fading out and in; a stopped patch is not started.
    void commitFilterOrder();
    /// Removes the chain and its routes; the sources it fed reach the chain's targets directly.
    void removeChain(const UUID& chainID);

    // ======================================================================================
    // Snapshot (GraphStore.Snapshot.cpp)
    // ======================================================================================

    /// The stored form of the patch as it is now: each slot with its unit's current state, legacy
    /// filters empty, running while it runs, waits for its units or is still to resume.
    PatchConfig snapshot() const;
    static std::optional<std::vector<std::uint8_t>> filterState(const FilterSlot& slot) {
        return PatchDocument::filterState(slot);
    }
    /// Whether the receiver of an "airplay:" sink is seen on the network now.
    bool isAirPlayPresent(std::string_view uid) const;

    // ======================================================================================
    // Sources: adding, removing, gains, mutes, hardware input controls (GraphStore.Sources.cpp)
    // ======================================================================================

    // Every operation finds its source by uid and does nothing for a uid that names none, or for a
    // value the source already holds. Gains and mutes reach a running engine live; adding, removing
    // and replacing end in the structural ending.

    /// Both channels, clamped to 0…2 (NaN gives 0); the volume sound. Ends a preview of the source.
    void setSourceGain(const std::string& sourceUID, float gain);
    /// Channel 0 is the left gain, every other number the right one; clamped like setSourceGain.
    void setSourceChannelGain(const std::string& sourceUID, int channel, float gain);
    void setSourceMuted(const std::string& sourceUID, bool muted);
    void toggleSourceMuted(const std::string& sourceUID);
    /// Live while the patch runs (a disabled source gets gain 0 in its engine slot), else structural.
    void setSourceEnabled(const std::string& sourceUID, bool enabled);
    void toggleSourceEnabled(const std::string& sourceUID);
    /// Splits or joins the channel gains; joining gives both the larger one.
    void toggleSourceSplit(const std::string& sourceUID);
    /// Writes what is given (the target at most 1 first, so NaN gives 1, then at least 0) and hands
    /// the levelling to the engine, even when nothing is given.
    void setSourceAGC(const std::string& sourceUID, std::optional<bool> enabled, std::optional<float> target);
    /// The top of the card's fader: 1 below 1.5, else 2. No engine call.
    void setSourceGainScale(const std::string& sourceUID, float scale);
    void setSourceTint(const std::string& sourceUID, std::optional<std::string> key);
    void setSourceIcon(const std::string& sourceUID, std::optional<std::string> key);

    // The input device behind a source, found in `inputs`: written to the hardware and published on
    // success; nothing of the patch changes, so no mutation hook.
    /// Input volume 0…1 (NaN gives 1); the volume sound.
    void setInputVolume(const std::string& deviceUID, float volume);
    /// The device's input mute; a muted input is silent in the patch at once.
    void toggleInputHWMute(const std::string& deviceUID);
    void toggleInputPlayThru(const std::string& deviceUID);
    /// Volume 0…1 (NaN gives 0) of the headphone output built into the input device; the volume sound.
    void setInputHeadphoneVolume(const std::string& deviceUID, float volume);

    /// Adds the input device as a source routed to every sink. Refused with the patch's error when it
    /// is a loopback device that is already an output of the patch; a plain device on both sides gets
    /// the warning line instead.
    void addSource(const std::string& deviceUID);
    /// One program's audio; its uid is the bundle id.
    void addAppSource(const std::string& bundleID, const std::string& name);
    /// Everything playing except this program.
    void addSystemAudioSource();
    /// Its routes go with it.
    void removeSource(const std::string& sourceUID);
    /// Puts another device behind the source: settings, routes and link-group membership carry over.
    /// Nothing when the new uid is already a source; refused like addSource for a loopback output.
    void replaceSource(const std::string& sourceUID, const std::string& newUID);

    // ======================================================================================
    // Sinks, channel pairs and lanes, output volume and mute (GraphStore.Sinks.cpp,
    // GraphStore.Pairs.cpp, GraphStore.OutputVolume.cpp)
    // ======================================================================================

    // Every operation finds its sink by uid and does nothing for a uid that names none, or for a value
    // the sink already holds.

    /// Live when the running matrix has the sink and some sink still carries (its crosspoints go
    /// silent or sound), else a rebuild "Sink-Toggle <uid>". Enabling an AirPlay sink retries its
    /// receiver first.
    void setSinkEnabled(const std::string& sinkUID, bool enabled);
    void toggleSinkEnabled(const std::string& sinkUID);
    /// The software level at which the matrix feeds the sink, 0…1 (NaN gives 0). A split sink keeps
    /// its balance: both channels scale by new ÷ current, each capped at 1.
    void setSinkMixGain(const std::string& sinkUID, float gain);
    /// The larger channel gain; 1 for no such sink.
    float sinkMixGain(const std::string& sinkUID) const;
    /// Channel 0 is the left gain, every other number the right one; 0…1 (NaN gives 1).
    void setSinkChannelMixGain(const std::string& sinkUID, int channel, float gain);
    void setSinkMuted(const std::string& sinkUID, bool muted);
    /// The rate (Hz) the sink's device is held at; none releases the hold. Tried at once.
    void setSinkHoldSampleRate(const std::string& sinkUID, std::optional<double> rate);
    /// While connected, an exclusive sink switches the patch's other sinks off.
    void setSinkExclusive(const std::string& sinkUID, bool exclusive);
    /// The top of the card's fader: 1 below 1.5, else 2.
    void setSinkGainScale(const std::string& sinkUID, float scale);
    /// 1 for no such sink.
    float gainScale(const std::string& sinkUID) const;
    void setSinkTint(const std::string& sinkUID, std::optional<std::string> key);
    void setSinkIcon(const std::string& sinkUID, std::optional<std::string> key);
    /// Adds the output device as a sink fed by every chain and unchained source. Refused with the
    /// patch's error when it is a loopback device that is already a source of the patch.
    void addSink(const std::string& deviceUID);
    /// "airplay:" + the receiver's device id, at volume 0.5.
    void addAirPlaySink(const std::string& deviceID, const std::string& name);
    /// Never the patch's own device. Its routes go with it.
    void removeSink(const std::string& sinkUID);
    /// Puts another device behind the sink: settings, routes, link-group membership, the exclusive
    /// restore list and echo outputs carry over. Never the patch's own device; refused like addSink
    /// for a loopback source.
    void replaceSink(const std::string& sinkUID, const std::string& newUID);
    bool isAirPlaySink(const std::string& sinkUID) const;
    /// The line on an AirPlay sink's card: absent from the network, or its speaker's state.
    std::string airPlayStatusText(const std::string& sinkUID) const;

    // Channel pairs (GraphStore.Pairs.cpp); pair p covers channels 2p+1 and 2p+2. The pair lists are
    // kept when the count shrinks.
    /// 1…8, and at most half the device's output channels (1 for a sink that is no listed device);
    /// drops the routes of vanished pairs and rebuilds a running patch.
    void setSinkPairCount(const std::string& sinkUID, int count);
    /// 0…2 (NaN gives 0); the pair may lie beyond the pair count, not beyond the eighth. The volume sound.
    void setPairGain(const std::string& sinkUID, int pair, float gain);
    /// Only pairs within the count.
    void setPairMuted(const std::string& sinkUID, int pair, bool muted);
    /// Trimmed; an empty name restores the default one. Pairs 0…7. No engine call.
    void setPairName(const std::string& sinkUID, int pair, const std::string& name);
    /// The pair's own name, else "Kanal 2p+1 & 2p+2" (built once per process and pair).
    std::string pairName(const std::string& sinkUID, int pair) const;
    bool hasCustomPairName(const std::string& sinkUID, int pair) const {
        return document_.hasCustomPairName(sinkUID, pair);
    }
    bool pairIsFed(int pair) const { return document_.pairIsFed(pair); }

    // Output volume outside the engine (GraphStore.OutputVolume.cpp): the device's volume, or the
    // monitor's over DDC/CI, is hardware only (no mutation hook); an AirPlay sink's volume belongs to
    // the patch and reaches its running speaker in dB.
    /// 0…1 (NaN gives 1); a volume above 0 lifts the sink's hardware mute; the volume sound.
    void setOutputVolume(const std::string& sinkUID, float volume);
    /// One channel (0-based) of a device with per-channel volumes; the published volume is the mean.
    void setOutputChannelVolume(const std::string& sinkUID, int channel, float volume);
    /// Mutes by driving the volume to 0 and remembering it; unmuting restores it (1.0, or 0.5 for
    /// AirPlay, when none is remembered). A muted sink's routes are silent, whatever its device did.
    void toggleOutputMute(const std::string& sinkUID);
    void setOutputHWMute(const std::string& sinkUID, bool muted);
    /// Splits or joins the sink's channel volumes: the hardware's per-channel volume when it has one,
    /// else the sink's two mix gains.
    void toggleSinkSplit(const std::string& sinkUID);

    // ======================================================================================
    // Route edits and link groups (GraphStore.RouteEdits.cpp, GraphStore.LinkGroups.cpp)
    // ======================================================================================


    /// The user's cable from the origin to the sink's pair (Routing::draw()): for a source, for every member
    /// of its group not heard through a chain; a route between those ends becomes the user's. A connect sound
    /// when something was added, and the matrix ending when something changed. A pair or lane below the
    /// first or beyond the eighth adds nothing.
    void ensureRoute(const std::optional<std::string>& fromSource, const std::optional<UUID>& fromChain,
                     std::optional<int> fromPair, const std::string& to, int toPair);
    /// The user joined two ports of the graph, in whichever order the view gives them: a source into a chain
    /// (the source joins it), a source, chain or lane onto an output or into a lane (a cable of the user's; a
    /// source drawn so leaves its chain), a lane onto an output. Sources and outputs so joined are plugged
    /// in. One change.
    void connectPorts(const Routing::Port& a, const Routing::Port& b);
    /// The user cut a cable: its route, with the same cable of the source's group (Routing::cut()); a
    /// source's cable into its chain unplugs the source.
    void cutCable(const Routing::CableRef& cable);
    /// A cable picked up and put down elsewhere, in one change: cut, joined again between `anchor` and
    /// `target`, and the routes that take over from the cut ones keep their gain, mute and channels.
    void replugCable(const Routing::CableRef& cable, const Routing::Port& anchor, const Routing::Port& target);
    /// Next `fromChannel` of the route: both → left → right → both; the matrix ending.
    void cycleRouteChannels(const UUID& routeID);
    /// Cycles the source between both channels, left only and right only by its two gains; the gains
    /// ending.
    void cycleSourceChannels(const std::string& sourceUID);
    /// Plugs or unplugs a source card: live while running, else the structural ending.
    void setSourceConnected(const std::string& sourceUID, bool connected);
    /// Plugs or unplugs an output card; always the structural ending.
    void setSinkConnected(const std::string& sinkUID, bool connected);
    /// Moves the source at `from` to `to` (clamped); the mutation hook.
    void moveSource(int from, int to);
    /// Moves the sink before the sink `before`, or to the end; the mutation hook.
    void moveSink(const std::string& sinkUID, const std::optional<std::string>& before);

    /// The route's gain within 0…2 (not a number: 0); the volume sound, then the matrix ending.
    void setRouteGain(const UUID& routeID, float gain);
    /// What a gesture turns and the value it has reached: the kind, and the route, link group or chain by
    /// `id`, the source, sink or device by `uid` (none for the patch's volume), the pair or channel by
    /// `pair`.
    using Preview = PatchRun::GainPreview;
    /// While a gesture moves a gain of the patch, limited like its setter: the running engine plays it at
    /// once, with the volume sound when it moved (unless not `withSound`; a levelling target is silent), but
    /// nothing is stored, told or saved and the virtual device keeps its volume. The gesture ends with the
    /// gain's setter (a route's also with updateRoute() given a gain), one operation, or endGainPreview().
    /// A device's own volume (an input's, its headphones', an output's or an output channel's; a speaker's
    /// in its running engine) is written at once with the volume sound but not published; its gesture ends
    /// with its setter, or this again with the volume it began at. A preview of nothing known does nothing.
    void preview(const Preview& preview, bool withSound = true);
    /// Drops a preview: the running engine plays the stored gains (and levelling targets) again.
    void endGainPreview();
    /// Moves the route's gain like a fader by `delta` positions (GainTaper), through setRouteGain().
    void adjustRouteGain(const UUID& routeID, float delta);
    /// The matrix ending; no sound.
    void setRouteMuted(const UUID& routeID, bool muted);
    /// Stores each field given (Routing::edit()): the channel words as they are, the gain within 0…2, a
    /// negative pair as 0; a pair beyond the eighth, which no sink has, is not stored. Moved to another pair,
    /// the route takes a rule's place there, and a card whose lane's cable it was leaves the lane. Always the
    /// matrix ending, also when no field is given.
    void updateRoute(const UUID& routeID, const std::optional<std::string>& fromChannel,
                     const std::optional<std::string>& toChannel, std::optional<float> gain,
                     std::optional<int> toPair);
    /// Removes the route and, for a source route, the same cable of every routing sibling (removedWith());
    /// a card whose lane's cable it was leaves the lane (Routing::cut()). The disconnect sound, then the
    /// matrix ending.
    void removeRoute(const UUID& routeID);

    /// A new group named `name`, or "Quellen-Gruppe n" / "Ausgangs-Gruppe n" after the groups of its kind,
    /// with each member added through addToLinkGroup() (a uid of the wrong kind is skipped); the
    /// mutation hook. Returns the group's id.
    UUID createLinkGroup(LinkGroup::Kind kind, const std::optional<std::string>& name,
                         const std::vector<std::string>& members);
    /// The group's gain within 0…2 (not a number: 0); the volume sound, then the group apply: the
    /// source gains and the crosspoints of the running engine, the mutation hook.
    void setLinkGroupGain(const UUID& groupID, float gain);
    /// The group apply; no sound.
    void setLinkGroupMuted(const UUID& groupID, bool muted);
    void toggleLinkGroupMuted(const UUID& groupID);
    /// Moves a source into a source group, or a sink other than the own device's into a sink group,
    /// out of any other group; a source group's members share their cables from then on, each heard where a
    /// member's route goes (Routing::plan()), and nothing is copied. The group apply. A uid of the wrong kind
    /// is ignored.
    void addToLinkGroup(const UUID& groupID, const std::string& uid);
    /// Takes the uid out of the first group listing it; the group stays, also empty, and the uid's
    /// own routes stay, what it shared of the group's goes. The group apply.
    void removeFromLinkGroup(const std::string& uid);
    /// Deletes the group; its former members play by their own routes, at their own gains and mutes. The
    /// group apply.
    void removeLinkGroup(const UUID& groupID);
    /// The name trimmed of white space; a blank or unchanged name changes nothing. The mutation hook.
    void renameLinkGroup(const UUID& groupID, const std::string& name);

    // ======================================================================================
    // Chains and lanes (GraphStore.Lanes.cpp)
    // ======================================================================================

    // A lane is a channel pair of the own device: a source in lane p is heard on pair p, an output in
    // lane p monitors it. What lane a card is in is the user's: it changes only when the user moves that card
    // into or out of a lane (or a scene sets it), never as other cards come, go or move. The lane's cable
    // follows the card (Routing::laneCablesInStep()); cutting it takes the card out of the lane.

    /// Assigns the chain (none unassigns) to the source and to every member of a link group listing
    /// it; a member on a chain that exists is heard through the chain, its own routes resting until it
    /// leaves it. The connect sound and the structural ending when some source changed.
    void setSourceChain(const std::string& sourceUID, const std::optional<UUID>& chainID);
    /// A chain added in a lane takes the lane's unchained sources the user did not cable by hand, when an
    /// output stands in the lane, and their routes, so that an empty chain changes nothing heard
    /// (Routing::weaveChain()). The connect sound and the structural ending when some source changed.
    void weaveChain(const UUID& chainID, int lane);
    /// Moves the source's card into a lane (none: outside the lanes; a lane below the first or beyond the
    /// eighth changes nothing); its lane's cable follows. The matrix ending.
    void setSourceLane(const std::string& sourceUID, std::optional<int> lane);
    /// The same for an output card (never the own device): its monitor cable from the lane's pair.
    void setSinkLane(const std::string& sinkUID, std::optional<int> lane);
    /// Places the card of a source, chain, output or lane in column `column` of its stage
    /// (Routing::placeCard()): a source or output card takes the lane its column stands over, an output card
    /// standing there changes places with it; in one edit. False for an element that has no card or a column
    /// beyond EditRanges::maxColumn; a negative column is 0.
    bool placeCard(const ElementRef& card, int column);

    // ======================================================================================
    // Ducking and echo settings (GraphStore.Ducking.cpp)
    // ======================================================================================

    /// The duck-bus slot masks (bit n = slot n) the duck coordinator assigned to each source and sink,
    /// not persisted: stores both maps and hands them to the running engine: every input's duck setting, one mask per
    /// matrix output (0 for a sink without one). Unchanged maps do nothing; never the mutation hook.
    void setExternalDucks(std::map<std::string, std::uint64_t> sources,
                          std::map<std::string, std::uint64_t> sinks) override;
    /// Clears the source's older duck setting (moved into a ducking rule), re-applies the ducks, saves.
    void clearLegacyDuck(std::string_view sourceUID) override;
    /// The source's ducking rule; the mutation hook, no engine work (the duck coordinator follows).
    void setDuckRule(const std::string& sourceUID, const std::optional<DuckRule>& rule) override;
    /// Switches the source's echo cancellation; the mutation hook, then a rebuild while running (the
    /// canceller is placed only by a rebuild).
    void setEchoCancel(const std::string& sourceUID, bool enabled);
    /// The output whose sound the source's canceller removes (none: the system's default output); the
    /// mutation hook, then a rebuild while running with the source's cancellation on.
    void setEchoOutput(const std::string& sourceUID, const std::optional<std::string>& outputUID);
    /// Whether the source's echo reference is one of this patch's own enabled, connected sinks: the
    /// canceller would then remove the voice the patch carries.
    bool echoWouldCancelVoice(const std::string& sourceUID) const;
    /// Whether the running engine cancels the echo on this source.
    bool isEchoCancelActive(const std::string& sourceUID) const;

    // ======================================================================================
    // Device refresh, hardware controls and warnings (GraphStore.Refresh.cpp)
    // ======================================================================================

    /// Re-reads the device lists and the programs; holds rates and exclusive outputs, names endpoints
    /// after their devices, seeds a new patch's first source, starts unit loads, then the hardware
    /// controls and the warning. Lists and controls are published only when they changed.
    void refresh();
    /// The same with the device and program lists read once for several patches.
    void refresh(std::shared_ptr<const AudioDeviceLists> devices, std::shared_ptr<const ProgramLists> programs);

    // ======================================================================================
    // Unit loading and the shared catalogue (GraphStore.Units.cpp)
    // ======================================================================================

    using SlotPosition = PatchDocument::SlotPosition;

    // ======================================================================================
    // Program changes and live tap refresh (GraphStore.Taps.cpp)
    // ======================================================================================

    /// The running programs changed: the program lists are re-read and, while running, a program
    /// source whose program started rebuilds the patch 1 s later, one whose program grew new processes
    /// gets a new tap swapped in without a rebuild; a program that quit keeps its tap and its slot.
    /// A further change within the second replaces the pending reaction.
    void processLandscapeChanged();
    /// The same with the program lists read once for several patches.
    void processLandscapeChanged(std::shared_ptr<const ProgramLists> programs);

    // ======================================================================================
    // Sample-rate hold and exclusive outputs (GraphStore.SampleRates.cpp)
    // ======================================================================================

    /// The rates the device (first in inputs, then outputs) can be set to; empty when its rate is not
    /// settable or no listed device has the uid.
    std::vector<double> availableSampleRates(const std::string& deviceUID) const;
    /// Sets the device's rate; once it took it, the devices are read again 0.4 s later and a running
    /// patch restarts on them.
    void setDeviceSampleRate(const std::string& deviceUID, double rate);
    /// The fix of the rate warning: every source and output device that can is set to the offered rate,
    /// then the patch settles as after any rate change.
    void alignSampleRates();

    // ======================================================================================
    // Scenes (GraphStore.Scenes.cpp)
    // ======================================================================================

    /// Adds the hardware levels of this patch's devices that can be set (sink output volumes, device
    /// source input volumes and mutes) to a scenario's record; the own device and what the record holds
    /// already (from another patch) are left alone.
    void captureSceneHardware(ScenarioHardware& record) const;
    /// Takes over a scenario's configuration: everything but the id, name, icon, colour, running flag
    /// and legacy filters; the migration flags only ever become true. Slots that keep their id and
    /// unit type keep their loaded unit and only take the stored state. A running patch is updated in
    /// place when nothing in sceneTopology() changed and every unit is loaded (or failed), else it
    /// rebuilds ("Szene"); a stopped one stays stopped.
    void applyScene(const PatchConfig& config);
    /// Brings the volumes of this patch's settable sinks and the input volumes and mutes of its device
    /// sources to a scenario's values; values within 0.005 of the device's are not written, and a
    /// volume at or below 1e-4 mutes the sink instead of being written.
    void applySceneHardware(const ScenarioHardware& hardware);

private:
    friend class test::GraphStoreInternals;

    // ======================================================================================
    // Raw setters, steps and bookkeeping: the operations above keep the store's rules around them.
    // Tests reach them through test::GraphStoreInternals.
    // ======================================================================================

    /// Forgets the shared catalogue and its waiters, as a new process starts without them.
    static void forgetSharedUnitCatalog();
    /// Forgets the default pair names built so far, so that the next ones follow the current language
    /// (the program relaunches to change its language).
    static void forgetDefaultPairNames();
    void setSources(std::vector<PatchEndpoint> sources) { edit().setSources(std::move(sources)); }
    void setSinks(std::vector<PatchEndpoint> sinks) { edit().setSinks(std::move(sinks)); }
    void setRoutes(std::vector<RouteConfig> routes) { edit().setRoutes(std::move(routes)); }
    void setLinkGroups(std::vector<LinkGroup> groups) { edit().setLinkGroups(std::move(groups)); }
    /// Calls the mutation hook.
    void setChains(std::vector<FilterChain> chains);
    /// Takes the lists, marking inputs and outputs each when it differs.
    void setDeviceLists(std::shared_ptr<const AudioDeviceLists> lists);
    void setInputs(std::vector<AudioDevice> devices) {
        setDeviceLists(std::make_shared<const AudioDeviceLists>(std::move(devices), outputs()));
    }
    void setOutputs(std::vector<AudioDevice> devices) {
        setDeviceLists(std::make_shared<const AudioDeviceLists>(inputs(), std::move(devices)));
    }
    /// Takes the lists, marking available programs and running applications each when it differs.
    void setProgramLists(std::shared_ptr<const ProgramLists> lists);
    void setOutputVolumes(const Volumes& volumes);
    void setOutputChannelVolumes(const std::map<std::string, std::vector<float>>& volumes);
    void setOutputChannelSplitSupport(const Flags& flags);
    void setOutputVolumeSupport(const Flags& flags);
    void setOutputHWMuted(const Flags& muted);
    void setDdcUnreachable(const std::set<std::string>& uids);
    void setInputHWVolumes(const Volumes& volumes);
    void setInputVolumeSupport(const Flags& flags);
    void setInputHWMuted(const Flags& muted);
    void setInputHWMuteSupport(const Flags& flags);
    void setInputPlayThru(const Flags& flags);
    void setInputPlayThruSupport(const Flags& flags);
    void setInputHeadphoneVolumes(const Volumes& volumes);
    void setInputHeadphoneSupport(const Flags& flags);
    void setHardwareDSPModels(HardwareDSPModels models) {
        publish(hardwareDSPModels_, std::move(models), PatchChange::Property::hardwareDSPModels);
    }
    void setActiveTapBundleIDs(std::vector<std::string> uids) {
        publish(activeTapBundleIDs_, std::move(uids), PatchChange::Property::activeTapBundleIDs);
    }
    void setExcludedSourceUIDs(std::set<std::string> uids) {
        publish(excludedSourceUIDs_, std::move(uids), PatchChange::Property::excludedSourceUIDs);
    }
    void setAvailableUnits(std::vector<AudioUnitDescriptor> units) {
        publish(availableUnits_, std::move(units), PatchChange::Property::availableUnits);
    }
    void setAirPlayStates(std::map<std::string, AirPlaySinkFeeder::State> states) {
        publish(airPlayStates_, std::move(states), PatchChange::Property::airPlayStates);
    }
    void setIsRunning(bool running) { publish(isRunning_, running, PatchChange::Property::running); }
    void setWarning(std::optional<std::string> text) {
        publish(warning_, std::move(text), PatchChange::Property::warning);
    }
    void setSampleRateFixTarget(std::optional<double> rate) {
        publish(sampleRateFixTarget_, rate, PatchChange::Property::sampleRateFixTarget);
    }
    void setErrorMessage(std::optional<std::string> text) {
        publish(errorMessage_, std::move(text), PatchChange::Property::errorMessage);
    }
    void setMicDenied(bool denied) { publish(micDenied_, denied, PatchChange::Property::micDenied); }
    /// The device of each engine source uid, in that order; uids without a present device left out.
    std::vector<AudioDevice> activeSources() const;
    /// The same for engineSinkUIDs() over `outputs`.
    std::vector<AudioDevice> outputDevices() const;
    std::optional<LinkGroup> linkGroup(std::string_view uid) const { return document_.linkGroup(uid); }
    /// The matrix crosspoints of the routes against the last rebuild's buses and outputs: direct
    /// routes first, then what lane routes forward from the own device's pairs. Muted or gated routes
    /// give crosspoints of gain 0, so a mute changes gains and never the crosspoint set.
    /// Crosspoints that would close a circle through loopback devices are left out (refuseLoopbackCircles).
    std::vector<MatrixRoute> resolveRoutes() const;
    /// Drops the crosspoints that carry a loopback device's sound into a device from which it would come
    /// back — the device itself, or one the patch or the other patches carry on to it — logs each such
    /// flow once while it stays refused, and publishes the flows the rest carry.
    void refuseLoopbackCircles(std::vector<MatrixRoute>& crosspoints) const;
    /// Another patch carries other flows now: a flow refused for it may play now.
    void loopbackFlowsChanged();
    /// This patch carries nothing through loopback devices any more: it stopped.
    void withdrawLoopbackFlows();
    /// (left, right): the source's gains times its link group's, 0 when it is off, unplugged, muted or
    /// hardware-muted; (1, 1) for no such source.
    std::array<float, 2> effectiveGainPair(std::string_view sourceUID) const;
    /// The same of a source found already; (1, 1) for none.
    std::array<float, 2> gainPair(const PatchEndpoint* source) const;
    /// The in-patch ducking of a source by another one in `order` (engine indices), with the duck
    /// coordinator's mask; neutral (−1, 0.05, 1) unless the older setting names a source in the order.
    InputBridge::DuckSetting duckSetting(std::string_view sourceUID,
                                         const std::vector<std::string>& order) const;
    /// (enabled, target limited to 0…1); (false, 0.3) for no such source.
    InputBridge::AGCSetting agcSetting(std::string_view sourceUID) const;
    /// The first echo-cancelling device source among `sourceUIDs`, with its output; a patch cleans at
    /// most one microphone.
    std::optional<PatchEngine::EchoReferenceConfig> echoReferenceConfig(
        const std::vector<std::string>& sourceUIDs) const;
    /// Whether the sink's routes are silenced by its hardware mute; never the own device sink.
    bool outputMuteGated(std::string_view sinkUID) const;
    /// The live settings handed to a running engine, in the live source order (device sources, then
    /// the program sources tapped in the last rebuild); nothing without an engine.
    void applySourceGains();
    void applySourceDucks();
    void applySourceAGC();
    /// Bypasses every loaded unit whose patch, chain or slot is switched off; unbypasses the others.
    void applyBypasses();
    /// Starts making the matrix mixer, once per store.
    void loadMatrixIfNeeded();
    /// Ramps the engine's output volume up in 12 steps of 20 ms; every step aims at the output's current
    /// target (0 while muted), so a change during the ramp is kept.
    void fadeInOutput();
    /// Runs a postponed start once every unit and the matrix mixer has loaded or failed.
    void resumePendingStartIfReady();
    /// Clears the warning that a postponed start comes once the units have loaded, if it shows.
    void dropUnitsLoadingWarning();
    /// Drops the cached taps of program sources that left the patch; the programs play directly again.
    void pruneTapsToOwnedCards();
    /// The engine's output volume from the gain and mute, as far as the fade-in has come.
    void applyOutputVolume();
    /// The AirPlay volume of a sink in dB: −144 for silence, −15 when no volume is known.
    double airPlayDB(std::string_view sinkUID) const;
    /// Gives every AirPlay sink volume support, and its stored volume and an unmuted state where none
    /// is published yet.
    void syncAirPlayVolumeState();
    /// (Re)starts the 50 ms level timer: meters 10 times a second while someone watches, else twice;
    /// the hardware volumes and mutes every 20 publications; the ring-stall check once a second.
    void startLevelPolling();
    /// One ring-stall check: a render that stands while the capture writes, three checks in a row,
    /// rebuilds the patch, at most three times until the render has run for 30 s; then it gives up
    /// with the patch's warning.
    void checkRingStall(PatchEngine& engine);
    /// (Re)starts the capture watchdog: no capture callback 1.5 s and again 3.5 s after the start
    /// excludes the device sources whose devices do not run and rebuilds without them.
    void startAggregateWatchdog();
    /// Every editing operation finishes with one of three endings, which decide whether the change
    /// reaches a running engine live or by a rebuild.
    /// The matrix ending: the mutation hook, then the running engine's crosspoints from resolveRoutes().
    void matrixEnding();
    /// The gains ending: the running engine's per-source gains, then the mutation hook.
    void gainsEnding();
    /// The structural ending: output volumes, input controls and the warning refreshed, the mutation
    /// hook, then a rebuild (for `reason`) while running, else the taps no card owns are dropped.
    void structuralEnding(const std::string& reason = "Routen-Mutation");
    /// Applies what a routing rule changed, with the lane rule's cables in step at once, and plays its sound.
    /// False when it changed nothing.
    bool rewire(const Routing::Rewiring& rewiring);
    /// A card moved into or out of a lane: its lane's cable follows, with the connect sound when one came;
    /// the matrix ending.
    void placedInLane(const Routing::Rewiring& rewiring);
    /// Support, volume, mute and channel volumes of every carrying device sink, from the hardware.
    void refreshOutputVolumes();
    /// Volume, mute, play-through and headphone volume of every device source's input device.
    void refreshInputControls();
    /// The patch's yellow line and the rate offered for aligning the devices: excluded sources, then
    /// mixed rates, then a uniform rate other than 48 kHz, then a device that is source and output.
    void updateWarning();
    std::optional<SlotPosition> slotIndex(const UUID& slotID) const { return document_.slotIndex(slotID); }
    /// Slots whose unit is being loaded: one load per slot at a time.
    const std::set<UUID>& loadingUnitIDs() const noexcept { return loadingUnitIDs_; }
    /// Gives availableUnits the installed effects, scanned once per process in the background; stores
    /// that ask while the scan runs all get its result.
    void loadAvailableUnitsIfNeeded();
    /// Loads the slot's unit in the background unless it is loading already. The unit gets the slot's
    /// saved state, else a curated filter's starting state, and its bypass; a running patch then
    /// rebuilds once nothing else is loading. A unit that fails keeps its slot, marked failed, unless
    /// the user has just added it.
    void loadUnit(const UUID& slotID, const AudioUnitDescriptor& descriptor);
    /// Starts a load for every slot without a unit that is not loading, failed ones included.
    void loadPendingUnits();
    /// Sets every held sink's device back to its held rate (when it offers it), at most every 5 s per
    /// sink; a running patch rebuilds 0.4 s after a change.
    void enforceHeldSampleRates();
    /// The first connected exclusive sink switches the patch's other enabled sinks off (own device
    /// excepted) and remembers them; once none is connected, they are switched on again.
    void enforceExclusiveOutputs();
    /// An output muted by its volume at 0 whose device was turned up from outside is unmuted, with the
    /// new volume. Called by the level poll now and then.
    void releaseRaisedOutputMutes();
    /// An edit of the document, inside the operation's own when one is open: every change of the store,
    /// its own state's included, goes through one, so an operation is told as one change.
    PatchDocument::Edit edit() { return PatchDocument::Edit(document_); }
    /// Assigns a runtime property and marks it in the operation's change when it differs.
    template <typename T>
    void publish(T& field, T value, PatchChange::Property property) {
        if (field == value) return;
        field = std::move(value);
        edit().mark(property);
    }
    /// The per-property signals, `changed` and `publishedChanged` of one committed change.
    void committed(const PatchChange& change);

    /// What kept program sources silent in a rebuild; shown on the patch after its start.
    struct SystemAudioNotices {
        std::optional<std::string> denied;
        std::optional<std::string> tapError;
        std::optional<std::string> ownProcess;
        /// The one to show: a denied permission explains the rest, then a failed tap, then the own process.
        std::optional<std::string> strongest() const;
    };
    /// The taps of one rebuild, in source order.
    struct GatheredTaps {
        PatchEngine::Taps taps;
        std::vector<std::string> sourceUIDs;
        std::set<AudioObjectID> objects;
    };

    void notifyMutation() const;
    std::string tagged(std::string_view tag) const;
    const PatchEndpoint* source(std::string_view uid) const { return document_.source(uid); }
    const PatchEndpoint* sink(std::string_view uid) const { return document_.sink(uid); }
    std::optional<int> chainIndex(const UUID& chainID) const { return document_.chainIndex(chainID); }
    /// 0 while muted, else the output gain.
    float outputTarget() const;

    // Hardware controls (GraphStore.Controls.cpp): one entry edited, the uid marked in the operation's
    // change. False when nothing changed.
    bool editOutputControls(const std::string& uid, const std::function<void(OutputControls&)>& edit);
    bool editInputControls(const std::string& uid, const std::function<void(InputControls&)>& edit);
    template <typename Value>
    void replaceOutputColumn(const std::map<std::string, Value>& values, std::optional<Value> OutputControls::*field);
    template <typename Value>
    void replaceInputColumn(const std::map<std::string, Value>& values, std::optional<Value> InputControls::*field);

    // Route resolution.
    std::vector<std::string> liveSourceOrder() const;
    /// For each uid of liveSourceOrder(), its source as source() finds it, or null.
    std::vector<const PatchEndpoint*> liveSources() const;

    // Rebuild.
    /// The engine's buses: the chains' units, then a bus per source without a chain.
    struct EngineBuses {
        std::vector<std::vector<PatchEngine::Unit>> chains;
        std::vector<int> assignment;
        std::map<std::string, int> direct;
        std::map<UUID, int> chainBuses;
    };
    SystemAudioNotices askForSystemAudio(const std::vector<PatchEndpoint>& appSources);
    bool stoppedWithoutSource(const std::string& tag, const std::vector<std::string>& deviceSources,
                              const std::vector<PatchEndpoint>& appSources);
    bool stoppedWithoutCarryingOutput(const std::string& tag, const std::vector<std::string>& engineSinks);
    EngineBuses assignBuses(const std::vector<std::string>& engineSources) const;
    void configure(PatchEngine& engine, const std::vector<std::string>& deviceSources,
                   const std::vector<std::string>& engineSources,
                   const std::vector<std::string>& engineSinks);
    bool unitsStillLoading() const;
    std::vector<std::string> presentEngineSinks() const;
    EngineTuning engineTuning(const std::vector<std::string>& engineSinks) const;
    GatheredTaps gatherTaps(const std::vector<PatchEndpoint>& appSources, SystemAudioNotices& notices);
    /// PatchRun::retire(), with what follows the fade told as one change of its own.
    void retireEngine(std::function<void(Duration, Duration)> next);
    /// The rebuild once the old engine has gone: the new engine built, started and faded in, carrying on
    /// the old one's AirPlay sessions.
    void startEngine(const std::string& tag, const std::vector<std::string>& deviceSources,
                     const std::vector<std::string>& engineSinks, const GatheredTaps& taps,
                     const SystemAudioNotices& notices, PatchEngine::AirPlayHandover airPlay);

    // Chains, filters and unit loading (GraphStore.Chains.cpp, GraphStore.Units.cpp).
    /// The bypass rule: the patch bypassed, the chain off or the slot off.
    bool bypassRule(const FilterChain& chain, const FilterSlot& slot) const;
    /// Appends a slot the user added to the chain, publishes, saves and loads its unit.
    void appendSlot(std::size_t chain, FilterSlot slot);
    void appendChain(FilterChain chain);
    void unitLoaded(const UUID& slotID, const AudioUnitDescriptor& descriptor, std::shared_ptr<AudioUnit> unit);
    void unitFailed(const UUID& slotID, const AudioUnitDescriptor& descriptor, std::exception_ptr error);
    /// The slot's unit refused its stored state for `reason`: the slot keeps it, the log and the user
    /// are told.
    void keepRefusedState(FilterSlot& slot, const std::string& reason);
    /// The key of the user's notice about a slot's refused state.
    static std::string refusedStateNotice(const UUID& slotID);

    // Routes, link groups, ducking and run control.
    /// The source gains, the running engine's crosspoints, the mutation hook.
    void applyLinkGroups();
    /// Lets go of every program tap: a stopped patch must not keep its programs off their own outputs.
    void releaseProgramTaps();
    /// The source gains and the crosspoints of a running engine, nothing stored or told.
    void playGains();
    /// Every gain setter: ends the preview of `gain` (of any gain for a route or a link group), then
    /// `change` stores the gain; a change is heard and runs `ending`, while a gesture that ended where it
    /// began stores nothing and plays the stored gains again.
    void storeGain(const Preview& gain, const std::function<bool()>& change,
                   const std::function<void()>& ending);
    /// A gain moved by less than this is not a change the user hears.
    static constexpr float kAudibleGainChange = 1e-4f;
    /// The gain the engine plays for what `preview` names, before it, or none when it names nothing.
    std::optional<float> playedBefore(const Preview& preview) const;
    /// `gain` limited as the setter of its kind limits it.
    static float limitedGain(Preview::Of of, float gain);
    /// The sink's channel gains as the engine plays them: a previewed mix gain's while one is given for it.
    std::array<float, 2> playedMixGains(const PatchEndpoint& sink) const;
    /// Edits the route with the id, if there is one, as the user's (Routing::edit()); false when nothing changed.
    bool editRoute(const UUID& routeID, const Routing::RouteEdit& change);
    /// Edits the group with the id, if there is one; publishes the groups when `edit` returns true.
    bool editLinkGroup(const UUID& groupID, const std::function<bool(LinkGroup&)>& change);

    // Sources, sinks and their output volume: editing helpers.
    enum class Side { source, sink };
    /// Edits a copy of the first endpoint with the uid and publishes its list when `edit` reports a
    /// change; false when there is no such endpoint or nothing changed.
    bool editEndpoint(Side side, std::string_view uid, const std::function<bool(PatchEndpoint&)>& change);
    bool editSource(std::string_view uid, const std::function<bool(PatchEndpoint&)>& change) {
        return editEndpoint(Side::source, uid, change);
    }
    bool editSink(std::string_view uid, const std::function<bool(PatchEndpoint&)>& change) {
        return editEndpoint(Side::sink, uid, change);
    }
    /// Writes one field of the endpoint when it holds another value; true when it did.
    template <typename T>
    bool assignField(Side side, std::string_view uid, T PatchEndpoint::*field, T value) {
        return editEndpoint(side, uid, [&](PatchEndpoint& e) {
            if (e.*field == value) return false;
            e.*field = std::move(value);
            return true;
        });
    }
    /// Tint and icon keys: written without comparing, then saved.
    void setCardKey(Side side, std::string_view uid, std::optional<std::string> PatchEndpoint::*field,
                    std::optional<std::string> key);
    /// Drops the source's hardware-DSP model, so that it no longer follows the microphone.
    void removeHardwareDSPModel(const std::string& sourceUID);
    /// A loopback device already on the other side of the patch would feed the patch back into itself,
    /// and one the other running patches connect with a loopback device on the other side would feed it
    /// back through them: refused with the patch's error. True when refused.
    bool refusedAsFeedback(Side side, const std::string& uid);
    void appendEndpoint(Side side, PatchEndpoint endpoint);
    /// Removes every endpoint with the uid, takes the uid out of every link group and drops its routes.
    void removeEndpoint(Side side, const std::string& uid);
    /// Gives the endpoint the new uid, and with it its routes (their `fromSource` or `toUID`) and its
    /// link-group membership; stale routes that already named the new uid go first, so none is doubled.
    void renameEndpoint(Side side, const std::string& oldUID, const std::string& newUID);
    /// Writes the sink's volume to its device, else to its monitor; false when neither took it.
    bool writeHWVolume(const AudioDevice& device, const std::string& sinkUID, float volume);
    void setOutputHWMutedEntry(const std::string& sinkUID, bool muted);
    void settleAfterRateChange();
    /// Default pair names, built once per process ("Kanal 1 & 2", …).
    inline static std::map<int, std::string> defaultPairNames_;

    // Level polling and watchdogs.
    void levelTimerFired();
    void publishMeters(const PatchEngine& engine);
    /// Picks up volumes and mutes changed on the devices themselves.
    void rereadHardwareControls();
    /// One look of the capture watchdog at `candidates`; `last` ends it with the exclusion.
    void aggregateWatchdogCheck(TaskHandle task, std::vector<AudioDevice> candidates, bool last);

    // Device refresh.
    /// Endpoint names follow their devices' names, the own device sink the patch's name.
    void refreshDisplayNames();
    /// A new patch's first source: a USB input, else the first input; tried once.
    void seedFirstSource();
    /// Asks the monitor for its volume once, for a sink that has no volume known yet.
    void readMonitorVolume(const std::string& sinkUID, const std::string& displayUUID);

    // Program changes and live tap refresh.
    /// Swaps taps over the programs' current processes into the running engine; rebuilds when the
    /// tapped programs changed or the engine refuses.
    void refreshTapsInPlace();

    // Output volume.
    void scheduleDriverVolumeSync();
    void syncDriverVolume();
    void syncDriverMute();
    void startEchoWindow();
    const AudioDevice* ownVirtualDevice() const;
    /// Once the own virtual device is listed: listens to its volume and mute in both scopes and gives
    /// it the patch's gain and mute. Retried by every input-control refresh until it succeeds.
    void installDriverVolumeListener();
    /// The device's output-scope volume (mute) moved from outside: the output gain (mute) follows.
    void driverVolumeChanged();
    void driverMuteChanged();
    /// Once per store: the monitor service's reports about this patch's monitors reach it.
    void installDDCHook();
    void monitorMeasured(const std::string& displayUUID, float volume);
    void monitorUnreachable(const std::string& displayUUID);
    /// The first sink whose monitor has this display identifier.
    std::optional<std::string> sinkOfMonitor(const std::string& displayUUID) const;

    GraphStoreServices services_;
    std::shared_ptr<const void> alive_ = std::make_shared<int>(0);

    // The stored patch; the subscription that turns its commits into the store's signals.
    PatchDocument document_;
    Subscription documentChanges_;
    Subscription loopbackFlowsChanges_;
    /// The loopback flows the last resolution refused, logged once each.
    mutable std::set<LoopbackFlows::Flow> refusedFlows_;
    bool seedDefaults_ = false;
    bool shouldAutoResume_ = false;

    // Device lists and hardware controls.
    PatchHardware hardware_;
    HardwareDSPModels hardwareDSPModels_;
    std::vector<std::string> activeTapBundleIDs_;
    std::set<std::string> excludedSourceUIDs_;
    std::vector<AudioUnitDescriptor> availableUnits_;

    // Status.
    std::map<std::string, AirPlaySinkFeeder::State> airPlayStates_;
    bool isRunning_ = false;
    std::optional<std::string> warning_;
    std::optional<double> sampleRateFixTarget_;
    std::optional<std::string> errorMessage_;
    bool micDenied_ = false;

    // The engine and its supervision.
    PatchRun run_;

    // Bookkeeping of the device services.
    std::function<void()> onMutation_;
    bool driverVolumeSyncPending_ = false;
    Volumes volumeBeforeMute_;
    std::map<std::string, std::string> ddcOutputs_;
    bool ddcHookInstalled_ = false;
    std::vector<std::string> ddcDisplaySignature_;
    std::set<UUID> loadingUnitIDs_;
    /// Slots the user has just added whose unit has not loaded yet: only those go when their unit fails.
    std::set<UUID> addedSlotIDs_;
    std::map<std::string, WallTime> holdAttempts_;
    bool driverVolumeListenerInstalled_ = false;
    bool suppressDriverVolumeEcho_ = false;
    /// The own virtual device's volume and mute listeners; removed with the store.
    Subscription driverVolumeListeners_;
    /// The monitor service's reports; unsubscribed with the store.
    Subscription monitorReports_;

    // Shared by all stores: the installed effects, loaded once per process.
    inline static std::vector<AudioUnitDescriptor> sharedUnitCatalog_;
    inline static std::vector<WeakRef> catalogWaiters_;
    inline static bool sharedCatalogLoading_ = false;
};

}  // namespace fw
