// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "App/DeviceStore/AudioDeviceLandscape.hpp"
#include "App/DeviceStore/DriverInstall.hpp"
#include "App/DeviceStore/PatchHotkeys.hpp"
#include "App/PatchModel/ScenarioHardware.hpp"
#include "App/DeviceStore/ScenarioStore.hpp"
#include "App/DeviceStore/StoredFile.hpp"
#include "App/Ducking/DuckPatches.hpp"
#include "App/PatchModel/PatchConfig.hpp"
#include "App/PatchRuntime/AudioDeviceLists.hpp"
#include "App/PatchRuntime/GraphStoreServices.hpp"
#include "App/PatchRuntime/LoopbackFlows.hpp"
#include "App/PatchRuntime/ProgramLists.hpp"
#include "Foundation/Signal.hpp"
#include "Foundation/Subscription.hpp"
#include "Foundation/TaskHandle.hpp"
#include "Foundation/Time.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

class AppLifecycle;
class AudioDeviceListWatcher;
class AudioUnitNode;
class ControlServers;
class DuckCoordination;
class GraphStore;
class HardwareDSPService;
class HotkeyHookup;
struct PatchFileRepair;
class ProcessListWatcher;

/// What the device store uses of the program's other parts, handed in at construction so that tests
/// pass their own (the program's: ProgramServices::devicesStore()). Each must outlive the store.
struct DevicesStoreServices {
    /// Handed to every patch store the device store makes.
    GraphStoreServices patches;
    DuckCoordination& ducking;
    HotkeyHookup& hotkeys;
    ControlServers& servers;
    HardwareDSPService& hardwareDSP;
    AppLifecycle& lifecycle;
};

/// How the program was started, as far as the device store cares.
struct LaunchOptions {
    /// The Option (Alt) key was held when the program started.
    bool optionKeyHeld = false;
    /// The program's arguments; "--safe-mode" keeps foreign plug-ins out of this run.
    std::vector<std::string> arguments;
};

/// The root of the application's logic: the patches in the user's order (one `GraphStore` each) with
/// their file "devices.json", the selection, the scenario store, and the companion driver's list of
/// virtual devices kept equal to the first seven patches. Every patch's mutation hook comes here: it
/// raises the control revision, saves 0.5 s after the last change, and lets the duck coordinator follow.
///
/// The application makes exactly one and keeps it for the life of the process. Published values are a
/// getter plus a `<value>Changed` signal; `changed` fires after any change of the store or of one of its
/// patches, for views that redraw on everything. Delayed work holds the store through weakRef() and does
/// nothing once it is gone. The store implements what installing and removing the driver do with the
/// patches (DriverInstall::Devices) and hands the duck coordinator its patches (DuckPatches).
/// Thread: main queue for every member.
class DevicesStore final : public DriverInstall::Devices, public DuckPatches {
public:
    static constexpr std::string_view fileName = "devices.json";
    /// The key of the user's notice while scenario recording is held after a start without the patches.
    static constexpr std::string_view recordingHoldNotice = "scenarioRecordingHold";
    /// At most this many patches are published by the driver as virtual devices.
    static constexpr std::size_t maxDriverDevices = 7;

    /// A reference that does not keep the store alive.
    class WeakRef {
    public:
        /// The store, or null once it is gone.
        DevicesStore* get() const { return alive_.expired() ? nullptr : store_; }

    private:
        friend class DevicesStore;
        WeakRef(DevicesStore* store, std::weak_ptr<const void> alive)
            : store_(store), alive_(std::move(alive)) {}
        DevicesStore* store_;
        std::weak_ptr<const void> alive_;
    };

    /// What a scenario records: every patch's snapshot in list order and the hardware levels.
    struct SceneState {
        std::vector<PatchConfig> configs;
        ScenarioHardware hardware;
    };

    /// One entry of the driver's device list: the patch's virtual device uid ("FW-" + its id) and name.
    struct DriverDevice {
        std::string uid;
        std::string name;
        friend bool operator==(const DriverDevice&, const DriverDevice&) = default;
    };
    /// What one publication of the driver's list found and did.
    struct DriverPublication;

    // ======================================================================================
    // Construction, file, list operations (DevicesStore.cpp, DevicesStore.Persistence.cpp,
    // DevicesStore.List.cpp)
    // ======================================================================================

    /// The scenario store first, the safe-mode check and the crash suspects' log lines, the patches
    /// from the file, the scenario migration, hot keys, servers, the first driver sync and the two
    /// observers. Starts no patch: they resume through requestMicAndRefreshAll().
    explicit DevicesStore(DevicesStoreServices services, LaunchOptions launch = {});
    ~DevicesStore() override;
    DevicesStore(const DevicesStore&) = delete;
    DevicesStore& operator=(const DevicesStore&) = delete;

    WeakRef weakRef() { return WeakRef(this, alive_); }

    /// The patches in the user's order; every one wired to the store.
    const std::vector<std::unique_ptr<GraphStore>>& devices() const noexcept { return devices_; }
    /// What a list view follows: a patch inserted at an index, removed from one, moved from one index
    /// to another, or changed itself (its id and its change). Each comes before `devicesChanged`; a
    /// list replaced whole (an import) tells every old patch removed, last first, then every new one
    /// inserted.
    Signal<std::size_t> patchInserted;
    Signal<std::size_t> patchRemoved;
    Signal<std::size_t, std::size_t> patchMoved;
    Signal<const UUID&, const PatchChange&> patchChanged;
    /// After any change of the list, for observers of the whole list.
    Signal<> devicesChanged;
    /// The patch with the id, or null.
    GraphStore* device(const UUID& id) const;

    const std::optional<UUID>& selectedID() const noexcept { return selectedID_; }
    /// Views set it when the user selects a patch.
    void setSelectedID(std::optional<UUID> id);
    Signal<const std::optional<UUID>&> selectedIDChanged;
    /// The patch named by selectedID(); null when none is selected or the id names no patch.
    GraphStore* selected() const;

    /// The number of running patches.
    int runningCount() const;

    /// After any change of the store or of one of its patches.
    Signal<> changed;

    ScenarioStore& scenarios() noexcept { return *scenarios_; }
    const ScenarioStore& scenarios() const noexcept { return *scenarios_; }

    /// Raised by every patch mutation and by adding, duplicating and moving patches; stops at its
    /// largest value. The control server compares it before and after a command.
    std::uint64_t controlRevision() const noexcept { return controlRevision_; }
    /// Raises it by one unless it is at its largest value.
    void bumpControlRevision();
    /// Sets it outright (the control server, tests).
    void setControlRevision(std::uint64_t revision) { controlRevision_ = revision; }

    /// Appends a new empty patch "Virtuelles Gerät <n+1>" in the next colour and selects it.
    void addDevice();
    /// Inserts a copy after the patch (" Kopie", new id, its ducking rules re-pointed and switched off)
    /// and selects it; the copy is not started.
    void duplicate(const UUID& id);
    /// Moves the patch to the place of `target`; those between shift towards its old place.
    void moveDevice(const UUID& id, const UUID& target);
    /// Stops and removes the patch; removing the last one leaves a fresh patch in its place. The id is
    /// taken by value: callers pass the patch's own id, which goes with it.
    void remove(UUID id);
    /// Stops every patch and puts these in their place (import, profile); starts none.
    void replaceAllDevices(const std::vector<PatchConfig>& configs);
    /// Stops every patch and lets go of its hardware-DSP observers, then shuts the service down.
    void stopAll();

    /// The snapshots of all patches and their hardware levels, as the scenario store records them.
    SceneState sceneState() const;

    /// Saves 0.5 s from now, replacing a pending request: a burst of changes writes once, but never later
    /// than 2 s after the first change not yet saved. Meanwhile the file holds the patches as they are
    /// now, written if the program ends first (StoredFile::hold).
    void scheduleSave();

    /// The termination: the pending save dropped, a save at once, every patch stopped, the plug-in crash
    /// markers cleared, and the hard exit after a foreign plug-in ran in process.
    void applicationWillTerminate();

    // DriverInstall::Devices
    std::vector<Patch> patches() const override;
    /// Clears the patch's excluded sources, then rebuilds it with the reason "Start".
    void start(const UUID& patch) override;
    void stop(const UUID& patch) override;
    void requestMicAndRefreshAll() override;
    void disableSaving() override;
    bool isSavingDisabled() const noexcept { return savingDisabled_; }

    // DuckPatches
    std::vector<DuckPatch*> duckPatches() const override;

    // ======================================================================================
    // Driver device list (DevicesStore.DriverSync.cpp)
    // ======================================================================================

    /// Brings the driver's device list ('ncfg') up to the first seven patches: nothing when unchanged,
    /// a write otherwise, and 1.5 s later every patch refreshed and the running ones whose devices came
    /// or went rebuilt. A missing driver or a refused write is retried every 2 s, five times.
    /// `attempt` is 0 except for retries. The driver is read and written on the save queue (the sound
    /// server may take a round trip to publish), the outcome handled on the main queue; with `now`
    /// all of it at once (at launch and at quit).
    void syncDriverDevices(int attempt = 0, bool now = false);
    /// The list last written to the driver, or found in it unchanged.
    const std::vector<DriverDevice>& lastDriverSync() const noexcept { return lastDriverSync_; }
    /// The list the driver should hold now.
    std::vector<DriverDevice> wantedDriverDevices() const;

    // ======================================================================================
    // Device and program changes, resumption (DevicesStore.Resumption.cpp,
    // DevicesStore.Changes.cpp)
    // ======================================================================================

    // Program changes reach every patch 0.5 s after the last of a burst; device changes refresh every
    // patch 0.75 s after the last, and rebuild the patches that ran meanwhile and use a changed device
    // (after a change of the default output: all of them).

    // ======================================================================================
    // Hotkey execution (DevicesStore.Hotkeys.cpp)
    // ======================================================================================

    /// Executes a hotkey action with the user's binding of it (else its default): a press, or the
    /// release of push-to-talk or push-to-mute, which gives every microphone the hold touched back the
    /// mute it had at the press.
    void perform(HotkeyAction action, bool pressed);
    /// Executes a card hotkey's press; nothing when its patch or element is gone.
    void performCard(const HotkeyCard& card);
    /// Whether the card's element still exists (the shortcut settings flag those that don't).
    bool cardExists(const HotkeyCard& card) const;
    /// There is a microphone (a hardware input source of any patch) and every one is muted.
    bool hardwareSourcesMuted() const;
    /// Mutes every microphone, or unmutes all of them when all are muted.
    void toggleHardwareMute();
    /// The patch hotkeys treat as the active one: the selected, else the first running, else the first.
    GraphStore* activeDevice() const;

    // ======================================================================================
    // Scenarios applied and recorded (DevicesStore.Scenarios.cpp)
    // ======================================================================================

    /// Makes the scenario active and brings every patch it holds into its state: the current state is
    /// recorded into the scenario active until now, the patches it keeps stopped are stopped, every
    /// configuration is taken over, the patches it runs and that are stopped are started; then its
    /// hardware levels are brought back on every patch and the ducking is placed anew. Patches it does
    /// not know keep their state. An id that names no scenario does nothing.
    /// The id is taken by value: recording into the active scenario rewrites the list it may come from.
    void applyScenario(UUID id);
    /// Records the current state as a new scenario at the end of the list, after recording it into the
    /// active one, and makes it active; saves. Returns its id.
    UUID recordNewScenario(std::string name, std::string icon);

private:
    /// Writes the active scene, "devices.json" and then the driver's device list: the data taken now,
    /// written on the save queue, or with `now` at once (at quit).
    void save(bool now = false);
    /// scheduleSave() after an edit of the patch `edited`: only its snapshot is taken anew for the file
    /// to hold.
    void scheduleSave(const GraphStore* edited);
    /// Hands the file the patches as they stand, to be written if the program ends before the save:
    /// `edited`'s snapshot taken anew, or, without it, every one.
    void holdUnsaved(const GraphStore* edited);
    /// Records the state into the active scenario, unless saving is refused (disabled, or the patch file
    /// kept) or the scenario store holds recording (the start fell back to the default patch).
    void recordActiveScenario(const SceneState& state);
    void load();
    /// Mends the patches read from the patch file, `data`, before the patches are made of them (`repair`,
    /// which read them), keeps the file as it was beside it and tells the user what was mended.
    void mend(const std::vector<std::uint8_t>& data, PatchFileRepair& repair, std::vector<PatchConfig>& configs);
    /// Logs a hold of scenario recording and, while it lasts beyond the run, tells the user why.
    void tellRecordingHold();
    /// Gives each stored patch without card columns those the flow graph kept for it in a setting, and
    /// drops the setting; true when some patch took columns.
    static bool takeLegacyCardColumns(std::vector<PatchConfig>& configs);
    /// Sets the patch's mutation hook and forwards its changes.
    void wire(GraphStore& patch);
    std::unique_ptr<GraphStore> makePatch(const PatchConfig& config) const;
    std::unique_ptr<GraphStore> makePatch(std::string name, bool seedDefaults) const;
    std::optional<std::size_t> indexOf(const UUID& id) const;
    /// Puts `devices` in place of the list; `tell` sends the list signals for the difference.
    void setDevices(std::vector<std::unique_ptr<GraphStore>> devices, const std::function<void()>& tell);
    /// The list signals of a list replaced whole that held `before` patches.
    void replaced(std::size_t before);
    /// The revision, a save and the duck coordinator's refresh: how every list change ends.
    void listChanged(bool refreshDucking);
    void reloadOutOfProcess(AudioUnitNode* unit);
    void logLaunchState(const LaunchOptions& launch);
    /// Removes the temporary files that saves of a run killed during them left in the user's data.
    static void removeLeftoversOfKilledSaves();

    DevicesStoreServices services_;
    std::shared_ptr<const void> alive_ = std::make_shared<int>(0);

    /// Shared by the patches, which outlive none of it.
    LoopbackFlows loopbackFlows_;
    std::vector<std::unique_ptr<GraphStore>> devices_;
    /// Where each patch of the list stands, the first of an id that is there twice.
    std::map<UUID, std::size_t> indexByID_;
    /// Inside refreshEveryPatch: the patches' changes wait for one placement of the ducking after it.
    bool duckingHeld_ = false;
    bool duckingAsked_ = false;
    std::optional<UUID> selectedID_;
    std::unique_ptr<ScenarioStore> scenarios_;
    std::uint64_t controlRevision_ = 1;
    StoredFile file_{std::string(fileName)};
    TaskHandle saveTask_;
    /// When the oldest edit not yet saved was made; none while everything is saved.
    std::optional<MonoTime> firstUnsavedEdit_;
    /// The patches as the file holds them for the end of the program, in list order: an edit takes its
    /// own patch's snapshot anew, not every patch's. Written on the main queue, read on the save queue.
    struct HeldPatches {
        std::mutex mutex;
        std::vector<std::shared_ptr<const PatchConfig>> patches;
    };
    std::shared_ptr<HeldPatches> heldPatches_ = std::make_shared<HeldPatches>();
    bool savingDisabled_ = false;
    std::map<UUID, std::vector<Subscription>> childSubs_;
    Subscription terminateObserver_;
    Subscription reloadObserver_;
    Subscription recordingHeldChanged_;
    std::shared_ptr<void> debugServer_;
    std::shared_ptr<void> controlServer_;
    std::vector<DriverDevice> lastDriverSync_;
    /// The absent driver was reported once; set again when a write reaches it.
    bool driverAbsenceLogged_ = false;
    /// What the save queue is publishing, while it does.
    std::optional<std::vector<DriverDevice>> publishingDriverDevices_;
    /// What the queued publications and the immediate ones share: one at a time, and none after a newer one.
    struct DriverWrites {
        std::mutex mutex;
        std::uint64_t asked = 0;      // main queue only
        std::uint64_t published = 0;  // guarded by mutex: the newest publication that ran
    };
    std::shared_ptr<DriverWrites> driverWrites_ = std::make_shared<DriverWrites>();
    void driverDevicesPublished(const DriverPublication& publication, int attempt);

    // Device and program changes, resumption.
    bool systemAudioAsked_ = false;
    /// Made at construction, after the servers and before the first driver sync.
    void watchDeviceAndProgramChanges();
    void scheduleProcessSync();
    void scheduleAudioDeviceSync(bool defaultRouteChanged);
    /// The debounced reaction to device-list changes.
    void audioDevicesChanged();
    /// One reading of the devices and programs for every patch a refresh goes through.
    struct HardwareLists {
        std::shared_ptr<const AudioDeviceLists> devices;
        std::shared_ptr<const ProgramLists> programs;
    };
    HardwareLists readHardwareLists();
    /// Runs a pass that refreshes every patch, their changes held from the ducking, which places the rules
    /// once after it when any patch changed: placed after each, the pass would cost the square of the patches.
    void refreshEveryPatch(const std::function<void()>& pass);
    /// The same with the devices of a reading taken already.
    HardwareLists hardwareLists(std::vector<AudioDevice> devices);
    std::shared_ptr<const ProgramLists> readProgramLists();
    TaskHandle processChangeTask_;
    TaskHandle audioDeviceChangeTask_;
    AudioDeviceLandscape lastAudioDeviceLandscape_;
    bool pendingDefaultRouteChange_ = false;
    std::set<UUID> pendingAudioRestartIDs_;
    /// The last readings: a reading equal to its last is that very one, so that the patches holding it
    /// compare nothing.
    std::shared_ptr<const AudioDeviceLists> deviceLists_;
    std::shared_ptr<const ProgramLists> programLists_;
    std::unique_ptr<ProcessListWatcher> processWatcher_;
    std::unique_ptr<AudioDeviceListWatcher> deviceWatcher_;

    // Hotkey execution: the microphones' mutes each held action found at its press.
    PatchHotkeys::HoldSnapshot holdSnapshot_;
};

}  // namespace fw
