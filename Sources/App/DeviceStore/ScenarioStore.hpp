// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/DeviceStore/Scenario.hpp"
#include "App/DeviceStore/StoredFile.hpp"
#include "Foundation/Signal.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

class LenientDecoding;

/// The user's scenarios, kept in "scenarios.json", and which of them is active. The active scenario
/// follows the user: the device store records the current state into it at every save of the patch
/// file, so switching away keeps what was changed under it. The device store owns the one instance.
///
/// The list and the active id are published: views read them and connect to the signals, which fire
/// after each change.
/// Thread: main queue.
class ScenarioStore {
public:
    static constexpr std::string_view fileName = "scenarios.json";
    /// User-defaults key of the active scenario's upper-case id; absent while none is active.
    static constexpr std::string_view activeScenarioIDKey = "activeScenarioID";
    /// User-defaults key present while a hold of recording lasts beyond its run: the name of the file the
    /// user's patches were set aside as, empty when there was none.
    static constexpr std::string_view recordingHoldKey = "scenarioRecordingHold";
    /// User-defaults key present beside it while the hold is for patches the start mended.
    static constexpr std::string_view recordingHoldMendedKey = "scenarioRecordingHoldMended";

    /// Why recording is held: the start fell back to the default patch, or it took patches it had to
    /// mend (stored without their id, name or sources).
    enum class HoldCause { defaultPatch, mendedPatches };

    /// Loads the file and restores the active scenario and a lasting hold; touches no patch.
    ScenarioStore();
    ScenarioStore(const ScenarioStore&) = delete;
    ScenarioStore& operator=(const ScenarioStore&) = delete;

    /// All scenarios in the user's order; new ones are appended.
    const std::vector<Scenario>& scenarios() const noexcept { return scenarios_; }
    /// Replaces the list; does not save.
    void setScenarios(std::vector<Scenario> scenarios);
    Signal<const std::vector<Scenario>&> scenariosChanged;

    /// None, or the id of a listed scenario at the moment it was set.
    const std::optional<UUID>& activeID() const noexcept { return activeID_; }
    /// Makes the scenario active (none: no scenario) and remembers it under "activeScenarioID"; does
    /// not save the file.
    void setActive(std::optional<UUID> id);
    Signal<const std::optional<UUID>&> activeIDChanged;

    /// The first scenario, in list order, whose name equals `name` when letter case is ignored.
    std::optional<Scenario> scenario(std::string_view name) const;

    /// Records a state into the active scenario and saves: its configurations are replaced by
    /// `configs`, its hardware values merged with `hardware` (given values win, devices absent now keep
    /// their last values). Without an active scenario nothing happens.
    void recordActive(const std::vector<PatchConfig>& configs, const ScenarioHardware& hardware);

    /// Records the current state as a new scenario: first into the active one, so it keeps what was
    /// changed under it (unless recording is held), then as a new scenario at the end of the list, which
    /// becomes active; saves and ends a hold. Returns the new scenario's id.
    UUID recordNew(std::string name, std::string icon, const std::vector<PatchConfig>& configs,
                   const ScenarioHardware& hardware);

    /// Holds recordActive() while the patches are not those the scenarios were recorded from (the start
    /// fell back to the default patch), so they never take the place of what a scenario keeps. Ended by
    /// resumeRecording() or by recording a new scenario, which holds the patches of now.
    /// `lasting`: the patch file will hold the default patch from now on, so the hold is remembered for
    /// the next starts too, with `setAside`, the file the user's patches were copied to (empty: none).
    void holdRecording(bool lasting = false, std::string setAside = {}, HoldCause cause = HoldCause::defaultPatch);
    void resumeRecording();
    bool isRecordingHeld() const noexcept { return recordingHeld_; }
    /// Whether the hold was remembered from an earlier start or for the next ones.
    bool isHoldLasting() const noexcept { return holdLasting_; }
    /// The file named by a lasting hold; empty otherwise.
    const std::string& heldSetAside() const noexcept { return heldSetAside_; }
    HoldCause holdCause() const noexcept { return holdCause_; }
    /// After each start and end of a hold, with whether recording is now held.
    Signal<bool> recordingHeldChanged;

    /// Sets both fields and saves; an id that names no scenario does nothing.
    void rename(const UUID& id, std::string name, std::string icon);

    /// Removes the scenario, clears the active id when it was the one, and saves (also when the id
    /// names no scenario). The patches are not touched.
    void remove(const UUID& id);

    /// Converts scenarios stored in the older per-patch form: each gets one configuration per base
    /// configuration it holds a state for, in the order of `base` (the loaded patches' snapshots).
    /// States of patches not in `base` are dropped. Saves and logs when anything was converted.
    void migrateLegacy(const std::vector<PatchConfig>& base);

    /// Writes a copy of the list to the file on the save queue; failures are logged and the list in
    /// memory stays authoritative.
    void save();
    /// The same at once, after a save under way (at quit).
    void saveNow();

    std::filesystem::path storeURL() const { return file_.url(); }

private:
    void load();
    /// Cuts the names read from `data` (the file) to their bound, gives a scenario under an earlier one's id
    /// a new one, brings the values into range and leaves out what a scenario or a patch of it lists twice
    /// (StoredRanges); when it changed any, or `reading` could not read a value, keeps the file beside and
    /// tells the user.
    void mend(const std::vector<std::uint8_t>& data, const LenientDecoding& reading);
    void restoreActive();
    void restoreHold();
    Scenario* find(const UUID& id);

    StoredFile file_{std::string(fileName)};
    std::vector<Scenario> scenarios_;
    std::optional<UUID> activeID_;
    bool recordingHeld_ = false;
    bool holdLasting_ = false;
    std::string heldSetAside_;
    HoldCause holdCause_ = HoldCause::defaultPatch;
};

}  // namespace fw
