// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "App/PatchModel/LevelModel.hpp"
#include "App/PatchModel/LinkGroup.hpp"
#include "App/PatchModel/RouteConfig.hpp"
#include "CoreAudio/CoreAudioTypes.hpp"
#include "FerrowaveCore/Engine/InputBridge.hpp"
#include "FerrowaveCore/Engine/PatchEngine.hpp"
#include "Foundation/RepeatingTimer.hpp"
#include "Foundation/TaskHandle.hpp"
#include "Foundation/Time.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

class ProcessTap;
class RepeatingTimer;

/// The running side of one patch: the `PatchEngine` built from it, the retirement of an old engine and
/// the fade-in of a new one's output, the program taps, the watchdogs, the level timer with the meters,
/// and what is played but not stored (gain previews, the duck coordinator's masks).
///
/// It knows nothing of the stored patch: the owning store decides when to rebuild, start and stop and
/// tells every change; this class keeps the state those steps share and the steps that need nothing
/// else. Delayed work it schedules does nothing once it is gone.
/// Thread: main queue for every member.
class PatchRun {
public:
    /// A live process tap of one program source and the process objects it was made over.
    struct TapCacheEntry {
        std::shared_ptr<ProcessTap> tap;
        std::set<AudioObjectID> objects;
    };
    using TapCache = std::map<std::string, TapCacheEntry>;

    /// Where the last rebuild put the patch's parts in its engine.
    struct EngineLayout {
        /// The engine's own bus of each source without a chain.
        std::map<std::string, int> directBuses;
        /// The bus of each chain the engine was built with: a chain added since has none until the next
        /// rebuild, and the others keep theirs.
        std::map<UUID, int> chainBuses;
        /// The engine's outputs (matrix targets) in order, and the channels of each.
        std::vector<std::string> matrixSinkUIDs;
        std::vector<int> matrixChannelCounts;
    };

    /// A gain a gesture is turning, played but not stored; a source's levelling target counts as one.
    struct GainPreview {
        /// The last four are a device's own volumes: the device holds what a gesture sets, the run never
        /// does.
        enum class Of {
            route,
            linkGroup,
            source,
            pair,
            sinkMix,
            levellingTarget,
            output,
            sourceChannel,
            sinkChannel,
            chain,
            inputVolume,
            inputHeadphoneVolume,
            outputVolume,
            outputChannelVolume
        };
        Of of = Of::route;
        /// The route's, the link group's or the chain's id.
        UUID id;
        /// The source's or the sink's uid.
        std::string uid;
        /// The sink's channel pair (`pair`), or the channel (`sourceChannel`, `sinkChannel`,
        /// `outputChannelVolume`).
        int pair = 0;
        float gain = 1.0f;
    };

    /// What one look of the ring-stall watch found.
    enum class StallVerdict { fine, rebuild, giveUp };

    PatchRun();
    ~PatchRun();
    PatchRun(const PatchRun&) = delete;
    PatchRun& operator=(const PatchRun&) = delete;

    // --- Engine ---------------------------------------------------------------------------------------

    /// The running engine; null while stopped or while the old one fades out.
    PatchEngine* engine() noexcept { return engine_.get(); }
    const PatchEngine* engine() const noexcept { return engine_.get(); }
    /// Takes a started engine.
    void adopt(std::unique_ptr<PatchEngine> engine) { engine_ = std::move(engine); }
    /// The layout of the engine being built; routes resolve against it.
    const EngineLayout& layout() const noexcept { return layout_; }
    void setLayout(EngineLayout layout) { layout_ = std::move(layout); }
    /// Lets the engine go without cutting its sound: it fades out in main-queue tasks, then stops and is
    /// released. `next` then runs with the times the stop and the release took — at once when no engine
    /// runs or fades; a later call or dropWaitingStart() replaces a `next` still waiting.
    void retire(std::function<void(Duration, Duration)> next);
    void dropWaitingStart() { afterRetirement_ = nullptr; }
    /// A start waits for effect units or the matrix mixer still loading.
    bool pendingStart() const noexcept { return pendingStart_; }
    void setPendingStart(bool pending) { pendingStart_ = pending; }

    // --- The matrix mixer -------------------------------------------------------------------------------

    /// Made once per patch at its first rebuild; null until then or when it failed.
    const PatchEngine::Unit& matrixUnit() const noexcept { return matrixUnit_; }
    /// The mixer has loaded or failed: a rebuild need not wait for it.
    bool matrixSettled() const noexcept { return matrixUnit_ || matrixLoadFailed_; }
    /// Starts making the mixer unless it is made or being made; `settled` runs once it has loaded or
    /// failed. A failure is final: the patch's engines then sum their buses.
    void loadMatrix(std::function<void()> settled);

    // --- Output fade ------------------------------------------------------------------------------------

    /// How far the output has faded in: 0 while a rebuild holds the engine silent, 1 once the fade ended.
    float fadeLevel() const noexcept { return fadeLevel_; }
    /// Holds the output silent for a rebuild: the fade stops at 0 and the engine plays at volume 0.
    void holdSilent();
    /// Ramps the fade level up in 12 steps of 20 ms, calling `apply` after each step.
    void fadeIn(std::function<void()> apply);

    // --- Program taps -----------------------------------------------------------------------------------

    const TapCache& tapCache() const noexcept { return tapCache_; }
    const TapCacheEntry* cachedTap(const std::string& uid) const;
    /// Keeps a new tap; the one it replaces goes with its entry.
    void cacheTap(const std::string& uid, TapCacheEntry entry) { tapCache_[uid] = std::move(entry); }
    void replaceTapCache(TapCache cache) { tapCache_ = std::move(cache); }
    /// Lets go of the taps of every program not in `keep`; the uids let go, in order.
    std::vector<std::string> releaseTaps(const std::set<std::string>& keep);
    /// The process objects the engine's taps cover.
    const std::set<AudioObjectID>& tappedObjects() const noexcept { return tappedObjects_; }
    void setTappedObjects(std::set<AudioObjectID> objects) { tappedObjects_ = std::move(objects); }
    /// The delayed reaction to changed programs; a new one replaces the one waiting.
    void scheduleTapWork(TaskHandle work);
    void cancelTapWork() { tapWork_.cancel(); }

    // --- Watchdogs --------------------------------------------------------------------------------------

    /// A new run of the capture watchdog, the one before cancelled.
    TaskHandle armCaptureWatchdog();
    void cancelCaptureWatchdog();
    /// One ring-stall check: a render that stands while the capture writes, three checks in a row,
    /// asks for a rebuild, at most three times until the render has run for 30 s; then it gives up.
    StallVerdict lookForStall(const InputBridge::RingProgress& progress);
    /// The rebuilds the stall watch asked for since the render last ran long enough.
    int stallRebuilds() const noexcept { return stallRebuilds_; }

    // --- Level timer and meters -------------------------------------------------------------------------

    LevelModel& levels() noexcept { return levels_; }
    const LevelModel& levels() const noexcept { return levels_; }
    /// (Re)starts the level timer calling `tick`, every 50 ms at first; the stall watch starts afresh.
    void startLevelTimer(std::function<void()> tick);
    void stopLevelTimer();
    /// The ring-stall check is due at this tick (once a second).
    bool stallCheckDue() const noexcept;
    /// Ends the tick; true when the meters are due: 10 times a second while someone watches
    /// (`watching`), else twice. The timer ticks every 50 ms while someone watches, else every 500 ms.
    bool endLevelTick(bool watching);
    /// Counts a meter publication; true every 20th, when the hardware levels are read again.
    bool hardwareReadDue();
    /// Meters and duck badges at rest.
    void clearMeters();

    // --- Played, not stored -----------------------------------------------------------------------------

    void previewGain(GainPreview preview) { gainPreview_ = std::move(preview); }
    const std::optional<GainPreview>& gainPreview() const noexcept { return gainPreview_; }
    /// The preview's gain while a gesture turns this route or group, or this source's, sink's or pair's value.
    std::optional<float> previewed(GainPreview::Of of, const UUID& id) const;
    std::optional<float> previewed(GainPreview::Of of, std::string_view uid, int pair = 0) const;
    /// Ends a preview; true when there was one.
    bool takeGainPreview() { return std::exchange(gainPreview_, std::nullopt).has_value(); }
    /// Ends the preview of this route, group, source, sink or pair; true when there was one.
    bool takeGainPreview(GainPreview::Of of, const UUID& id);
    bool takeGainPreview(GainPreview::Of of, std::string_view uid, int pair = 0);
    /// The route's (group's) gain as the engine plays it: the preview's while one is given for it.
    float playedGain(const RouteConfig& route) const;
    float playedGain(const LinkGroup& group) const;

    /// The duck coordinator's masks by source and sink uid; false when they are the ones held.
    bool setExternalDucks(std::map<std::string, std::uint64_t> sources, std::map<std::string, std::uint64_t> sinks);
    const std::map<std::string, std::uint64_t>& externalSourceDucks() const noexcept { return externalSourceDucks_; }
    const std::map<std::string, std::uint64_t>& externalSinkDucks() const noexcept { return externalSinkDucks_; }
    std::uint64_t sourceDuckMask(const std::string& sourceUID) const;
    /// One mask per matrix output of the engine's layout.
    std::vector<std::uint64_t> sinkDuckMasks() const;

private:
    /// (Re)makes the level timer at the pace `ticksPerFire_` sets.
    void armLevelTimer();

    std::shared_ptr<const void> alive_ = std::make_shared<int>(0);

    std::unique_ptr<PatchEngine> engine_;
    EngineLayout layout_;
    /// The previous engine is still fading out; the next one waits for it in afterRetirement_.
    bool retiring_ = false;
    std::function<void(Duration, Duration)> afterRetirement_;
    bool pendingStart_ = false;

    PatchEngine::Unit matrixUnit_;
    bool matrixLoadStarted_ = false;
    bool matrixLoadFailed_ = false;

    TaskHandle fadeTask_;
    float fadeLevel_ = 1.0f;
    std::function<void()> applyFade_;
    void fadeStep(int step, TaskHandle fade);

    TapCache tapCache_;
    std::set<AudioObjectID> tappedObjects_;
    TaskHandle tapWork_;

    TaskHandle captureWatchdog_;
    std::int64_t stallLastWritten_ = -1;
    std::int64_t stallLastRead_ = -1;
    int stallStrikes_ = 0;
    bool stallArmed_ = false;
    int stallRebuilds_ = 0;
    int stallHealthySeconds_ = 0;

    LevelModel levels_;
    std::unique_ptr<RepeatingTimer> levelTimer_;
    // In 50 ms steps, whatever the timer's pace; a tick of the timer counts `ticksPerFire_` of them.
    int levelTick_ = 0;
    int ticksPerFire_ = 1;
    std::function<void()> onLevelTick_;
    // The meter demand's call that speeds the timer up when a view starts watching.
    int watchedCall_ = 0;
    int hardwareReadTick_ = 0;

    std::optional<GainPreview> gainPreview_;
    std::map<std::string, std::uint64_t> externalSourceDucks_;
    std::map<std::string, std::uint64_t> externalSinkDucks_;
};

}  // namespace fw
