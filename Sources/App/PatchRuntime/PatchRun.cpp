// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/PatchRun.hpp"

#include <chrono>

#include "Foundation/DispatchQueue.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;

// Carries a patch's sound over from one engine to the next and works out from simple counters when
// its upkeep is due. A retired engine's completion runs the step waiting in afterRetirement_, and
// the fade then raises fadeLevel_ from 0 while the caller's `apply` puts it into effect.
// levelTick_ counts the ticks, and the stall check and the meter rates are divided from it.
// Callbacks queued here capture `this` beside a weak reference to alive_, which they test before
// touching a member.
constexpr int kFadeSteps = 12;
// Twelve steps of 20 ms make a fade of about 240 ms.
constexpr Duration kFadeStep = 20ms;

constexpr Duration kLevelInterval = 50ms;
// Ticks per ring-stall check (once a second), per slow meter publication (twice a second), and the
// publications between two hardware re-reads.
constexpr int kTicksPerStallCheck = 20;
// Keep this even: endLevelTick() also demands an even tick, so 5 would publish at every 10th tick,
// not every 5th.
constexpr int kTicksPerSlowMeter = 10;
// At ten publications a second this is a re-read every 2 s, at two a second every 10 s.
constexpr int kPublicationsPerHardwareRead = 20;

constexpr int kStallStrikes = 3;
constexpr int kStallRebuildAllowance = 3;
constexpr int kHealthySecondsForNewAllowance = 30;

}  // namespace

PatchRun::PatchRun() = default;
PatchRun::~PatchRun() = default;

// --- Engine -------------------------------------------------------------------------------------------------

void PatchRun::retire(std::function<void(Duration, Duration)> next) {
    // Stored before the engine is looked at, so that a retirement already under way picks up the
    // newest `next`. The one it replaces is dropped without being called.
    afterRetirement_ = std::move(next);
    if (engine_) {
        // Set before the hand-over, so that the completion is what clears it, however soon it
        // comes.
        retiring_ = true;
        PatchEngine::retire(std::move(engine_), [alive = std::weak_ptr<const void>(alive_), this](Duration stop,
                                                                                                 Duration release) {
            if (alive.expired()) return;
            retiring_ = false;
            // The slot is emptied before the call, so `next` may itself call retire() and leave a
            // new step waiting.
            if (auto waiting = std::exchange(afterRetirement_, nullptr)) waiting(stop, release);
        });
        return;
    }
    // While an earlier engine still fades, `next` stays stored for that engine's completion. With
    // nothing fading it runs here, with zero for both times.
    if (!retiring_)
        if (auto now = std::exchange(afterRetirement_, nullptr)) now({}, {});
}

// --- The matrix mixer ---------------------------------------------------------------------------------------

void PatchRun::loadMatrix(std::function<void()> settled) {
    // A repeated call returns without keeping its `settled`, so only the first caller is told.
    // matrixLoadStarted_ stays set after a failure, which rules out a second attempt.
    if (matrixUnit_ || matrixLoadStarted_) return;
    matrixLoadStarted_ = true;
    PatchEngine::makeMatrixMixer([alive = std::weak_ptr<const void>(alive_), this,
                                  settled = std::move(settled)](PatchEngine::Unit unit, std::exception_ptr error) {
        if (alive.expired()) return;
        // A missing unit counts as a failure even without an error. Either branch makes
        // matrixSettled() true before `settled` runs.
        if (unit && !error)
            matrixUnit_ = std::move(unit);
        else
            matrixLoadFailed_ = true;
        if (settled) settled();
    });
}

// --- Output fade --------------------------------------------------------------------------------------------

void PatchRun::holdSilent() {
    // Cancelled first, or a step still queued would lift the level again after the engine was
    // silenced.
    fadeTask_.cancel();
    fadeLevel_ = 0;
    if (engine_) engine_->setOutputVolume(0);
}

void PatchRun::fadeIn(std::function<void()> apply) {
    // Queued steps carry the previous handle and stop on it; the new handle belongs to this fade
    // alone, so two fades never raise the level together.
    fadeTask_.cancel();
    fadeTask_ = TaskHandle::make();
    fadeLevel_ = 0;
    applyFade_ = std::move(apply);
    // Level 0 is set but not applied here: the first `apply` comes 20 ms later, at 1/12.
    fadeStep(1, fadeTask_);
}

// A step queues its successor only after it has run, so a fade has one step waiting at a time.
// Step 6 gives 6/12 = 0.5 and step 12 exactly 1, where the chain ends.
void PatchRun::fadeStep(int step, TaskHandle fade) {
    DispatchQueue::main().asyncAfter(kFadeStep, [alive = std::weak_ptr<const void>(alive_), this, step, fade] {
        if (alive.expired() || fade.isCancelled()) return;
        // Each step aims at the target as it is now: a mute or gain change during the fade holds.
        fadeLevel_ = static_cast<float>(step) / kFadeSteps;
        if (applyFade_) applyFade_();
        // The same handle goes on, so if `apply` cancelled the fade, the next step finds that out
        // and stops.
        if (step < kFadeSteps) fadeStep(step + 1, fade);
    });
}

// --- Program taps -------------------------------------------------------------------------------------------

const PatchRun::TapCacheEntry* PatchRun::cachedTap(const std::string& uid) const {
    // The pointer leads into the map: it holds until the entry is erased or the whole cache is
    // replaced.
    const auto found = tapCache_.find(uid);
    return found == tapCache_.end() ? nullptr : &found->second;
}

std::vector<std::string> PatchRun::releaseTaps(const std::set<std::string>& keep) {
    std::vector<std::string> released;
    // The uids are collected first, because erasing inside this loop would invalidate its
    // iterator. The map's order makes the result sorted.
    for (const auto& [uid, entry] : tapCache_)
        if (!keep.contains(uid)) released.push_back(uid);
    for (const auto& uid : released) tapCache_.erase(uid);
    return released;
}

void PatchRun::scheduleTapWork(TaskHandle work) {
    tapWork_.cancel();
    tapWork_ = std::move(work);
}

// --- Watchdogs ----------------------------------------------------------------------------------------------

TaskHandle PatchRun::armCaptureWatchdog() {
    captureWatchdog_.cancel();
    captureWatchdog_ = TaskHandle::make();
    // The caller's copy lets its delayed check see when a later arm or cancel has ended this run.
    return captureWatchdog_;
}

void PatchRun::cancelCaptureWatchdog() {
    captureWatchdog_.cancel();
    captureWatchdog_ = {};
}

// Compares the ring's counts with those of the look before. With `written` growing and readMax at
// 100, 200, 200, 200, 200, the first look sets the baseline, the second arms the watch, and the
// next three are strikes, the last of which asks for a rebuild.
PatchRun::StallVerdict PatchRun::lookForStall(const InputBridge::RingProgress& progress) {
    const std::int64_t lastWritten = std::exchange(stallLastWritten_, progress.written);
    const std::int64_t lastRead = std::exchange(stallLastRead_, progress.readMax);
    // The first look after a start or a verdict has nothing to compare with; the exchanges above
    // have already stored its counts.
    if (lastWritten < 0) return StallVerdict::fine;

    if (lastRead >= 0 && progress.readMax != lastRead) {
        stallArmed_ = true;
        stallStrikes_ = 0;
        // Strikes do not reset this count, so the 30 healthy checks need not be consecutive.
        if (++stallHealthySeconds_ >= kHealthySecondsForNewAllowance) stallRebuilds_ = 0;
        return StallVerdict::fine;
    }
    // A render never seen running, or capture standing as well, is no stall of the render.
    if (!stallArmed_ || progress.written == lastWritten) return StallVerdict::fine;
    // Strikes 1 and 2 pass as fine. A check in which the capture stood adds none and clears none;
    // only a moving render resets them.
    if (++stallStrikes_ < kStallStrikes) return StallVerdict::fine;

    // After a verdict the watch starts over: a new baseline, and the render must be seen moving
    // before strikes count again.
    stallLastWritten_ = -1;
    stallLastRead_ = -1;
    stallArmed_ = false;
    stallHealthySeconds_ = 0;
    // Rebuilding again would only interrupt the other outputs; the user has to look.
    if (stallRebuilds_ >= kStallRebuildAllowance) return StallVerdict::giveUp;
    // Three stalls are answered with a rebuild; a fourth without 30 healthy checks before it gives
    // up.
    ++stallRebuilds_;
    stallStrikes_ = 0;
    return StallVerdict::rebuild;
}

// --- Level timer and meters ---------------------------------------------------------------------------------

void PatchRun::startLevelTimer(std::function<void()> tick) {
    // stallRebuilds_ is left alone on purpose of the limit: restarting the timer grants no new
    // rebuilds.
    stallLastWritten_ = -1;
    stallLastRead_ = -1;
    stallStrikes_ = 0;
    stallArmed_ = false;
    stallHealthySeconds_ = 0;
    levelTimer_ = std::make_unique<RepeatingTimer>(DispatchQueue::main(), kLevelInterval,
                                                   [alive = std::weak_ptr<const void>(alive_), tick = std::move(tick)] {
                                                       if (!alive.expired()) tick();
                                                   });
}

void PatchRun::stopLevelTimer() { levelTimer_.reset(); }

// Reads the count before endLevelTick() advances it: due at 0, 20, 40.
bool PatchRun::stallCheckDue() const noexcept { return levelTick_ % kTicksPerStallCheck == 0; }

bool PatchRun::endLevelTick(bool watching) {
    ++levelTick_;
    // Watched, the meters are due at ticks 2, 4, 6; unwatched at 10, 20, 30.
    return levelTick_ % 2 == 0 && (watching || levelTick_ % kTicksPerSlowMeter == 0);
}

bool PatchRun::hardwareReadDue() {
    if (++hardwareReadTick_ < kPublicationsPerHardwareRead) return false;
    hardwareReadTick_ = 0;
    return true;
}

void PatchRun::clearMeters() {
    levels_.update({}, {}, 0, {}, {});
    levels_.setDuckBadges({});
}

// --- Played, not stored -------------------------------------------------------------------------------------

std::optional<float> PatchRun::previewed(GainPreview::Of of, const UUID& id) const {
    // Only one preview is held, so a new one silently ends the last.
    if (!gainPreview_ || gainPreview_->of != of || gainPreview_->id != id) return std::nullopt;
    return gainPreview_->gain;
}

std::optional<float> PatchRun::previewed(GainPreview::Of of, std::string_view uid, int pair) const {
    if (!gainPreview_ || gainPreview_->of != of || gainPreview_->uid != uid || gainPreview_->pair != pair)
        return std::nullopt;
    return gainPreview_->gain;
}

bool PatchRun::takeGainPreview(GainPreview::Of of, const UUID& id) {
    // The test is whether a preview exists, not its value: a previewed gain of 0 is ended too.
    return previewed(of, id) && takeGainPreview();
}

bool PatchRun::takeGainPreview(GainPreview::Of of, std::string_view uid, int pair) {
    return previewed(of, uid, pair) && takeGainPreview();
}

float PatchRun::playedGain(const RouteConfig& route) const {
    return previewed(GainPreview::Of::route, route.id).value_or(route.gain);
}

float PatchRun::playedGain(const LinkGroup& group) const {
    return previewed(GainPreview::Of::linkGroup, group.id).value_or(group.gain);
}

bool PatchRun::setExternalDucks(std::map<std::string, std::uint64_t> sources,
                                std::map<std::string, std::uint64_t> sinks) {
    // Both maps must match to count as unchanged; otherwise both are replaced together.
    if (sources == externalSourceDucks_ && sinks == externalSinkDucks_) return false;
    externalSourceDucks_ = std::move(sources);
    externalSinkDucks_ = std::move(sinks);
    return true;
}

std::uint64_t PatchRun::sourceDuckMask(const std::string& sourceUID) const {
    const auto found = externalSourceDucks_.find(sourceUID);
    return found == externalSourceDucks_.end() ? 0 : found->second;
}

std::vector<std::uint64_t> PatchRun::sinkDuckMasks() const {
    std::vector<std::uint64_t> masks;
    // Masks line up with the outputs by index, so an output without one gets 0 rather than being
    // skipped: outputs A and B with mask 2 for B alone give {0, 2}.
    for (const auto& uid : layout_.matrixSinkUIDs) {
        const auto found = externalSinkDucks_.find(uid);
        masks.push_back(found == externalSinkDucks_.end() ? 0 : found->second);
    }
    return masks;
}

}  // namespace fw
