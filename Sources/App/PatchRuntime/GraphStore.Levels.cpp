// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "App/Meters/MeterDemand.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using Category = FWLog::Category;

// A control client that read the state this recently still watches the meters.
constexpr Duration kClientWindow = 3s;
// Smaller moves of a hardware volume are not worth redrawing.
constexpr float kHardwareVolumeStep = 0.004f;

// Counted from the start of the watch. A silent capture leads to no exclusion yet at this look.
constexpr Duration kWatchdogFirstLook = 1500ms;
// Counted from the first look, so a source is excluded 3.5 s after the start at the earliest.
constexpr Duration kWatchdogSecondLook = 2s;

std::string joined(const std::vector<std::string>& parts) { return fmt::format("{}", fmt::join(parts, ", ")); }

}  // namespace

// --- Level timer -----------------------------------------------------------------------------------------

void GraphStore::startLevelPolling() {
    run_.startLevelTimer([this] { levelTimerFired(); });
}

void GraphStore::levelTimerFired() {
    // Without an engine there are no levels to read, and the tick ends before a scope is opened.
    if (!run_.engine()) return;
    const auto scope = edit();
    // The stall check and the two steps after it run only on the ticks `run_` picks for them.
    if (run_.stallCheckDue()) {
        checkRingStall(*run_.engine());
        // The check may have rebuilt the patch: the engine is another one now, or none.
        if (!run_.engine()) return;
        releaseRaisedOutputMutes();
        run_.engine()->reportSilencedUnits();
    }
    const auto& demand = MeterDemand::shared();
    const bool clientWatching =
        demand.lastClientAccess() && Clock::now() - *demand.lastClientAccess() < kClientWindow;
    // Each tick that gets this far is reported, watched or not; `run_` decides from that whether
    // the meters are published.
    if (run_.endLevelTick(demand.isUIWatching() || clientWatching)) publishMeters(*run_.engine());
}

void GraphStore::publishMeters(const PatchEngine& engine) {
    LevelModel& levels = run_.levels();
    // Set only when they differ, so that equal badges do not count as a change to the model.
    if (auto badges = services_.duckBadges.badges(document_.id()); badges != levels.duckBadges())
        levels.setDuckBadges(std::move(badges));

    const std::vector<float> pre = engine.outputLevels();
    // Mute counts as gain 0 for the shown output, while the levels before the gain are passed on
    // unscaled. A level of 0.5 at gain 0.8 shows as 0.4.
    const float gain = document_.outputMuted() ? 0.0f : document_.outputGain();
    std::vector<float> output;
    output.reserve(pre.size());
    for (const float level : pre) output.push_back(level * gain);

    // Two values per source, in the engine's source order: device sources, then the tapped programs.
    LevelModel::Levels sourceLevels;
    const std::vector<float> inputs = engine.inputLevels();
    std::vector<std::string> order = engineSourceUIDs();
    // The order has to match the engine's, since the level values carry no uid and are matched by
    // position alone.
    order.insert(order.end(), activeTapBundleIDs_.begin(), activeTapBundleIDs_.end());
    // Both values of a pair must exist: with three sources but five values, the third would need
    // index 5 and is left out.
    for (std::size_t j = 0; j < order.size() && 2 * j + 1 < inputs.size(); ++j)
        sourceLevels[order[j]] = {inputs[2 * j], inputs[2 * j + 1]};

    // Each output's channels, one output after the other; a switched-off sink shows nothing.
    LevelModel::Levels sinkLevels;
    const std::vector<float> all = engine.outputLevelsAll();
    std::size_t offset = 0;
    const PatchRun::EngineLayout& layout = run_.layout();
    for (std::size_t j = 0; j < layout.matrixSinkUIDs.size(); ++j) {
        const std::string& uid = layout.matrixSinkUIDs[j];
        // A sink without a listed channel count is taken as stereo.
        const auto channels = static_cast<std::size_t>(
            j < layout.matrixChannelCounts.size() ? layout.matrixChannelCounts[j] : 2);
        const PatchEndpoint* s = sink(uid);
        // The end of the range is cut to the values there are, so a list shorter than the layout
        // is not read past its end.
        if (offset + 1 < all.size() && !(s && !s->enabled))
            sinkLevels[uid].assign(all.begin() + static_cast<std::ptrdiff_t>(offset),
                                   all.begin() + static_cast<std::ptrdiff_t>(std::min(offset + channels, all.size())));
        // Advances for switched-off sinks too, because their values are still in the list. With 2,
        // 4 and 2 channels, the third sink starts at 6 whether or not the second is shown.
        offset += channels;
    }

    // An empty list has no largest element to dereference, so it counts as silence.
    const float loudest = output.empty() ? 0.0f : *std::max_element(output.begin(), output.end());
    levels.update(sourceLevels, output, loudest, sinkLevels, pre);
    // Reached only when meters are published; without a watcher the hardware is not read again
    // from here.
    if (run_.hardwareReadDue()) rereadHardwareControls();
}

void GraphStore::rereadHardwareControls() {
    const auto scope = edit();
    // An unknown volume counts as -1, so a first reading from 0 to 1 is taken. From a known 0.500,
    // a reading of 0.503 is ignored and 0.510 is stored.
    const auto differs = [](std::optional<float> known, float value) {
        return std::fabs(value - known.value_or(-1.0f)) > kHardwareVolumeStep;
    };
    for (const auto& device : outputDevices()) {
        // A muted output keeps the volume it had before.
        const OutputControls known = hardware_.outputControlsOf(device.uid);
        if (known.muted.value_or(false)) continue;
        const auto v = DeviceVolume::get(device.id, HALScope::output);
        // A volume that cannot be read leaves the known one in place.
        if (!v || !differs(known.volume, *v)) continue;
        editOutputControls(device.uid, [v](OutputControls& c) { c.volume = *v; });
    }
    for (const auto& device : activeSources()) {
        const InputControls known = hardware_.inputControlsOf(device.uid);
        // Inputs are asked for a volume only when they are known to have one; unknown support
        // counts as none.
        if (known.volumeSupported.value_or(false)) {
            if (const auto v = DeviceVolume::get(device.id, HALScope::input); v && differs(known.volume, *v))
                editInputControls(device.uid, [v](InputControls& c) { c.volume = *v; });
        }
        if (!known.muteSupported.value_or(false)) continue;
        const auto muted = DeviceMute::get(device.id, HALScope::input);
        // An unknown mute state is treated as not muted, so a reading of false stores nothing for
        // it, while true does.
        if (!muted || *muted == known.muted.value_or(false)) continue;
        editInputControls(device.uid, [muted](InputControls& c) { c.muted = *muted; });
        applySourceGains();  // a muted input gets gain 0 at once
    }
}

// --- Ring-stall watchdog -------------------------------------------------------------------------------

void GraphStore::checkRingStall(PatchEngine& engine) {
    // Compares the engine's ring progress with what `run_` has seen so far and acts on its
    // verdict: nothing, a rebuild, or giving up. A stopped patch or an engine without progress
    // figures is not judged.
    const auto scope = edit();
    if (!isRunning_) return;
    const auto progress = engine.ringProgress();
    if (!progress) return;
    const PatchRun::StallVerdict verdict = run_.lookForStall(*progress);
    if (verdict == PatchRun::StallVerdict::fine) return;

    const std::string tag = tagged("stall");
    FWLog::warn(Category::watchdog,
                tag + " Output-Render eingefroren (Writer läuft, Reader steht ≥3 s) — " + engine.liveDiagnostics());
    // Giving up leaves the patch running and shows the user a warning, unless another one already
    // stands.
    if (verdict == PatchRun::StallVerdict::giveUp) {
        // Rebuilding again would only interrupt the other outputs; the user has to look.
        if (!warning_)
            setWarning(localized("Audio-Ausgabe eingefroren — automatischer Neustart half nicht. Patch stoppen "
                                 "und neu starten oder Ausgabegeräte prüfen."));
        FWLog::error(Category::watchdog, tag + " 3 Auto-Rebuilds erfolglos — gebe auf, warte auf manuellen Neustart");
        return;
    }
    FWLog::warn(Category::watchdog, fmt::format("{} Rebuild {}/3", tag, run_.stallRebuilds()));
    // Comes last because it may replace the engine this method was handed; the reference must not
    // be used after it.
    rebuild("Stall-Watchdog: Ausgabe-Render eingefroren");
}

// --- Capture watchdog --------------------------------------------------------------------------------------

void GraphStore::startAggregateWatchdog() {
    // Cancelled even if no new watch follows: a look still waiting from an earlier start then
    // finds its task cancelled and does nothing.
    run_.cancelCaptureWatchdog();
    std::vector<AudioDevice> candidates;
    for (const auto& s : document_.sources()) {
        // Tapped programs are no devices, and sources already shut out cannot be what holds up the
        // capture.
        if (s.kind != PatchEndpoint::Kind::device || excludedSourceUIDs_.contains(s.uid)) continue;
        if (auto device = inputDevice(s.uid)) candidates.push_back(std::move(*device));
    }
    if (candidates.empty()) return;
    // The delayed closure holds the store weakly, so it may be gone by then. The candidates travel
    // along as they were at the start.
    DispatchQueue::main().asyncAfter(kWatchdogFirstLook,
                                     [weak = weakRef(), task = run_.armCaptureWatchdog(), candidates = std::move(candidates)] {
                                         if (GraphStore* self = weak.get())
                                             self->aggregateWatchdogCheck(task, candidates, false);
                                     });
}

// Looks whether the capture has been called at all. One call is enough to end the watch, as are a
// cancelled task, a stopped patch or a missing engine. The first look only arranges the second;
// the last one excludes sources.
void GraphStore::aggregateWatchdogCheck(TaskHandle task, std::vector<AudioDevice> candidates, bool last) {
    const auto scope = edit();
    if (task.isCancelled() || !isRunning_ || !run_.engine() || run_.engine()->captureCallCount() != 0) return;
    if (!last) {
        DispatchQueue::main().asyncAfter(kWatchdogSecondLook, [weak = weakRef(), task, candidates = std::move(candidates)] {
            if (GraphStore* self = weak.get()) self->aggregateWatchdogCheck(task, candidates, true);
        });
        return;
    }
    const std::string tag = tagged("watchdog");
    std::vector<AudioDevice> suspects;
    // With the capture silent, a device that runs nowhere is suspected of holding it up.
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(suspects),
                 [](const AudioDevice& d) { return !DeviceRunning::somewhere(d.id); });
    // If all devices run, none can be singled out, so the sources stay and the patch is not
    // rebuilt.
    if (suspects.empty()) {
        FWLog::warn(Category::watchdog,
                    tag + " cap=0 nach 1,5 s, aber kein Verdächtiger (alle Geräte laufen) — kein Ausschluss");
        return;
    }
    // Starts from the sources already excluded, so that the new suspects are added and earlier
    // ones stay out.
    auto excluded = excludedSourceUIDs_;
    std::vector<std::string> names;
    for (const auto& d : suspects) {
        excluded.insert(d.uid);
        names.push_back(d.name);
    }
    // Stored before the warning is updated and the patch rebuilt, so that both go by the new
    // exclusions.
    setExcludedSourceUIDs(std::move(excluded));
    updateWarning();
    FWLog::warn(Category::watchdog,
                tag + " " + joined(names) + " blockiert das Aggregate (isRunningSomewhere=0) — Rebuild ohne");
    rebuild("Watchdog-Ausschluss: " + joined(names));
}

}  // namespace fw
