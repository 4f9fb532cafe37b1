// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "CoreAudio/SimulatedHardwareImpl.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/VirtualTime.hpp"

// Audio I/O of the simulated hardware. A device runs while one of its I/O procedures is started (or,
// for a speaker, while a program plays to it): under virtual time its cycles are scheduled work, in
// the running program they run on a thread of its own. What one cycle does is in
// SimulatedHardware.Cycle.cpp.

namespace fw {

// --- Output memory -----------------------------------------------------------------------------------

void SimSink::prepare(std::uint32_t channelCount, double sampleRate) {
    // Each cycle calls this, so it returns at once while the channel count is unchanged. Another
    // count remakes the channels, which drops the played samples along with their horizons and
    // peaks.
    if (capacity > 0 && channels.size() == channelCount) return;
    capacity = static_cast<std::int64_t>(std::ceil(kSeconds * sampleRate));
    channels.clear();
    channels.resize(channelCount);
    // The memory is left unset on purpose. It relies on add, which zeroes every stretch before the
    // horizon moves past it, and on read and at, which stop at the horizon.
    for (Channel& channel : channels)
        channel.ring = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(capacity));
}

// Splits the positions [from, to) into runs that are contiguous in the ring, giving each its ring
// index, its offset from `from` and its length. With a capacity of 1000, 900 to 1200 becomes (900,
// 0, 100) and (0, 100, 200). An empty or reversed range runs nothing. `from` must not be negative,
// since the remainder would then be no valid index.
template <typename Run>
void SimSink::pieces(std::int64_t from, std::int64_t to, Run&& run) const {
    for (std::int64_t p = from; p < to;) {
        const auto index = static_cast<std::size_t>(p % capacity);
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(to - p, capacity - static_cast<std::int64_t>(index)));
        run(index, static_cast<std::size_t>(p - from), count);
        p += static_cast<std::int64_t>(count);
    }
}

// Mixes into what is already there, so several devices and programs can play the same frames in
// any order. The horizon is the end of the furthest write. With a horizon of 1000, adding 100
// frames at 1200 zeroes 1000 to 1300 and then mixes into 1200 to 1300, so the gap reads as
// silence.
void SimSink::add(std::uint32_t channel, std::int64_t position, const float* src, std::size_t stride,
                  std::uint32_t frames) {
    if (capacity == 0 || channel >= channels.size()) return;
    Channel& c = channels[channel];
    const std::int64_t end = position + frames;
    if (end > c.horizon) {
        // After a jump longer than the ring only the last `capacity` frames are cleared, so no
        // slot is zeroed twice.
        pieces(std::max(c.horizon, end - capacity), end,
               [&](std::size_t index, std::size_t, std::size_t count) {
                   std::fill_n(&c.ring[index], count, 0.0f);
               });
        c.horizon = end;
    }
    // Skips frames before position 0 and those whose slots have since been taken by later frames.
    // At position -100 with 512 frames, the first 100 source frames are dropped and 0 to 412 are
    // written.
    const std::int64_t first = std::max({position, std::int64_t{0}, c.horizon - capacity});
    const float* from = src + static_cast<std::size_t>(first - position) * stride;
    // The peak is kept in a local: written through the channel, it could alias the ring and was
    // stored again for every sample, which made this the most of a test's time.
    float peak = c.peak;
    pieces(first, end, [&](std::size_t index, std::size_t offset, std::size_t count) {
        float* dst = &c.ring[index];
        const float* s = from + offset * stride;
        for (std::size_t i = 0; i < count; ++i) {
            const float sum = dst[i] + s[i * stride];
            dst[i] = sum;
            // Measured after each addition, so partial sums count: 0.8 followed by -0.5 leaves 0.3
            // in the ring but a peak of 0.8.
            peak = std::max(peak, std::fabs(sum));
        }
    });
    c.peak = peak;
}

// Fills the whole destination with silence and then copies the part that is still kept. With a
// horizon of 1000, reading 300 frames from 900 gives 100 played frames and 200 zeros. A missing
// channel gives only zeros, which also covers a sink that was never prepared.
void SimSink::read(std::uint32_t channel, std::int64_t position, float* dst, std::size_t stride,
                   std::uint32_t frames) const {
    for (std::uint32_t i = 0; i < frames; ++i) dst[i * stride] = 0.0f;
    if (channel >= channels.size()) return;
    const Channel& c = channels[channel];
    const std::int64_t first = std::max({position, std::int64_t{0}, c.horizon - capacity});
    const std::int64_t end = std::min(position + frames, c.horizon);
    float* to = dst + static_cast<std::size_t>(std::max<std::int64_t>(first - position, 0)) * stride;
    pieces(first, end, [&](std::size_t index, std::size_t offset, std::size_t count) {
        const float* src = &c.ring[index];
        for (std::size_t i = 0; i < count; ++i) to[(offset + i) * stride] = src[i];
    });
}

// Applies the same window as read to a single frame: the last `capacity` frames before the
// horizon, and none below 0.
float SimSink::at(std::uint32_t channel, std::int64_t position) const {
    if (channel >= channels.size()) return 0.0f;
    const Channel& c = channels[channel];
    if (position < 0 || position >= c.horizon || position < c.horizon - capacity) return 0.0f;
    return c.ring[static_cast<std::size_t>(position % capacity)];
}

// --- Positions ---------------------------------------------------------------------------------------

std::int64_t SimulatedHardware::Impl::mapPosition(std::int64_t position, double fromRate, double toRate) {
    // Equal rates return the position untouched, without a trip through floating point. Otherwise
    // whole positions are scaled, not cycle lengths, so rounding does not add up: from 48000 to
    // 44100, 512 becomes 470 and 1024 becomes 941.
    if (fromRate == toRate || fromRate <= 0) return position;
    return std::llround(static_cast<double>(position) * toRate / fromRate);
}

// Counts the whole frames since the epoch at the device's rate: 10 ms at 48000 is frame 480.
std::int64_t SimulatedHardware::Impl::positionNow(SimDevice& d) {
    const auto elapsed = std::chrono::duration_cast<Duration>(Clock::now() - epoch).count();
    return static_cast<std::int64_t>(std::floor(static_cast<double>(elapsed) * deviceRate(d) / 1e9));
}

// --- Running devices ---------------------------------------------------------------------------------

MonoTime SimulatedHardware::Impl::cycleDeadline(SimDevice& d) {
    // A cycle is due when the last frame it captures has passed: from frame 0, 512 frames at 48000
    // are due about 10.67 ms after the epoch. Counting from the epoch avoids drift, and a late
    // device finds its next deadlines already past and catches up.
    const double seconds = static_cast<double>(d.nextSampleTime + d.bufferFrameSize) / deviceRate(d);
    MonoTime deadline =
        epoch + std::chrono::duration_cast<MonoTime::duration>(std::chrono::duration<double>(seconds));
    // A pause only delays the deadline and leaves nextSampleTime alone, so the cycles missed
    // meanwhile follow directly after it. An aggregate waits for the longest pause among its
    // sub-devices.
    deadline = std::max(deadline, d.ioPausedUntil);
    for (const std::string& uid : d.subDeviceUIDs)
        if (const SimDevice* sub = deviceByUID(uid)) deadline = std::max(deadline, sub->ioPausedUntil);
    return deadline;
}

// One started procedure is enough for a device of any role. Without one, only hardware with
// outputs runs, and only for a playing program that is neither silent nor muted by a tap.
bool SimulatedHardware::Impl::shouldRun(SimDevice& d) {
    if (std::any_of(d.procs.begin(), d.procs.end(), [](const auto& p) { return p->started; })) return true;
    if (d.role != SimDevice::Role::hardware || d.outputChannelCount() == 0) return false;
    for (AudioObjectID id : processOrder) {
        SimProcess* p = process(id);
        if (p && p->program.playing && !p->program.signal.isSilent() && outputDeviceOf(*p) == &d && !isMutedByTap(*p))
            return true;
    }
    return false;
}

void SimulatedHardware::Impl::updateRunningDevices() {
    // A speaker's duty depends on which aggregates run (taps mute programs), so settle in passes.
    for (bool changedAny = true; changedAny;) {
        changedAny = false;
        for (AudioObjectID id : deviceOrder) {
            SimDevice* d = device(id);
            if (!d) continue;
            const bool run = shouldRun(*d);
            // Acts only where the wish and the presence of a runner differ. The loop ends after a
            // full pass that starts and stops nothing.
            if (run == static_cast<bool>(d->runner)) continue;
            if (run)
                startRunner(*d);
            else
                stopRunner(*d);
            changedAny = true;
        }
    }
    const bool insideIOBlock = ioBlockDevice != kAudioObjectUnknown;
    for (AudioObjectID id : deviceOrder) {
        SimDevice* d = device(id);
        if (!d) continue;
        // What a change needs is sized here, off the I/O threads; a cycle calling its blocks now
        // sizes it when it next begins.
        if (d->runner && !d->runner->inFlight && !insideIOBlock) prepareCycle(*d, d->runner->cycle);
        const bool running = isRunningSomewhere(*d);
        // Compared after the passes have settled, so a runner that came and went in between is not
        // reported.
        if (running != d->wasRunningSomewhere) {
            d->wasRunningSomewhere = running;
            changed(id, {HALSelector::deviceIsRunningSomewhere});
        }
    }
}

// Starts at the present frame, so the first cycle is due one buffer from now rather than working
// through all the time since the epoch.
void SimulatedHardware::Impl::startRunner(SimDevice& d) {
    auto runner = std::make_shared<SimDeviceRunner>();
    runner->device = d.id;
    d.runner = runner;
    d.nextSampleTime = positionNow(d);
    if (VirtualTime::isActive()) {
        scheduleVirtualCycle(*runner, d);
        return;
    }
    // The runner is freed only after its thread has been joined.
    runner->thread = std::thread([this, r = runner.get()] { runThread(*r); });
}

void SimulatedHardware::Impl::stopRunner(SimDevice& d) {
    if (!d.runner) return;
    // Must come before the move below, because it reads d.runner. With d.runner empty afterwards,
    // endCycle still plays the cycle that was in flight.
    awaitCycleOf(d);
    d.runner->stopRequested = true;
    d.runner->nextCycle.cancel();
    // Retired rather than destroyed: its thread may still be in callBlocks, using the runner's
    // buffers.
    retiredRunners.push_back(std::move(d.runner));
    runnerStopped.notify_all();
}

// Holds the state lock except while waiting and while the procedures run. The device may be erased
// in those gaps, so each round looks it up again by id and checks that this runner is still its
// own.
void SimulatedHardware::Impl::runThread(SimDeviceRunner& r) {
    pthread_setname_np(pthread_self(), "fw-sim-device");
    std::unique_lock lock(mutex);
    for (;;) {
        SimDevice* d = device(r.device);
        if (r.stopRequested || !d || d->runner.get() != &r) return;
        // Waits for the deadline without the lock; a stop ends the wait.
        if (runnerStopped.wait_until(lock, cycleDeadline(*d), [&] { return r.stopRequested; })) return;
        // A pause of the device's I/O may have come while it waited.
        if (Clock::now() < cycleDeadline(*d)) continue;
        // False means either a stalled clock, whose position has moved on by one buffer, or a
        // runner that is no longer wanted. The top of the loop tells them apart.
        if (!beginCycle(r)) continue;
        // The cycle's buffers stay untouched while unlocked because beginCycle has set inFlight,
        // which keeps updateRunningDevices from resizing them.
        lock.unlock();
        callBlocks(r);
        lock.lock();
        endCycle(r);
    }
}

void SimulatedHardware::Impl::scheduleVirtualCycle(SimDeviceRunner& r, SimDevice& d) {
    // A plain pointer: retiring the runner cancels this work, and a runner outlives its cycles.
    r.nextCycle = VirtualTime::schedule(cycleDeadline(d), [this, runner = &r] { runVirtualCycle(*runner); });
}

// The virtual counterpart of one round of runThread. Each run schedules the next, so at most one
// piece of work is pending per runner.
void SimulatedHardware::Impl::runVirtualCycle(SimDeviceRunner& r) {
    std::unique_lock lock(mutex);
    SimDevice* paused = device(r.device);
    // The deadline may have moved after this work was scheduled, for example through a pause, so
    // the work is put off to the new one.
    if (paused && !r.stopRequested && paused->runner.get() == &r && Clock::now() < cycleDeadline(*paused)) {
        scheduleVirtualCycle(r, *paused);
        return;
    }
    if (beginCycle(r)) {
        lock.unlock();
        callBlocks(r);
        lock.lock();
        endCycle(r);
    }
    // Looked up afresh, since the procedures ran without the lock and may have stopped the device.
    // A stalled cycle also gets here and is followed by another.
    SimDevice* d = device(r.device);
    if (!r.stopRequested && d && d->runner.get() == &r) scheduleVirtualCycle(r, *d);
}

// Does not wait itself: it notes the runner and its cycle count for awaitedCyclesEnded. The shared
// pointer keeps the runner alive until the note is dropped, and an idle device leaves no note.
void SimulatedHardware::Impl::awaitCycleOf(SimDevice& d) {
    if (d.runner && d.runner->inFlight) awaitedCycles.emplace_back(d.runner, d.runner->cyclesDone);
}

// The running cycle holds plain pointers to its procedures, so the procedure leaves the device's
// list at once but is kept alive in retiredProcs. `proc` is taken by value so that the erase
// cannot release the last reference.
void SimulatedHardware::Impl::retireProc(SimDevice& d, std::shared_ptr<SimIOProc> proc) {
    proc->started = false;
    d.procs.erase(std::remove(d.procs.begin(), d.procs.end(), proc), d.procs.end());
    retiredProcs.push_back(std::move(proc));
    awaitCycleOf(d);
}

// A noted cycle is over once its runner is idle or its count has moved. If 7 was noted and the
// runner is already in its next cycle at 8, the wait is over; inFlight alone could keep a busy
// device waiting on later cycles.
bool SimulatedHardware::Impl::awaitedCyclesEnded() const {
    return std::none_of(awaitedCycles.begin(), awaitedCycles.end(), [](const auto& awaited) {
        return awaited.first->inFlight && awaited.first->cyclesDone == awaited.second;
    });
}

// Runs on the I/O thread, so it neither locks nor allocates. fetch_add gives each call a slot of
// its own; the count goes on past the array, but only the first names are kept. `call` is stored
// as a pointer and must outlive the record, as the string literals passed here do.
bool SimulatedHardware::Impl::refuseInsideIOBlock(const char* call) noexcept {
    if (ioBlockDevice == kAudioObjectUnknown) return false;
    const std::size_t index = ioBlockCallCount.fetch_add(1, std::memory_order_relaxed);
    if (index < ioBlockCalls.size()) ioBlockCalls[index].store(call, std::memory_order_release);
    return true;
}

// --- I/O procedures ----------------------------------------------------------------------------------

namespace {

// Returns a shared pointer of its own, so the procedure survives being taken off the device's list
// during the action.
std::shared_ptr<SimIOProc> findProc(SimDevice& d, AudioDeviceIOProcID procID) {
    auto it = std::find_if(d.procs.begin(), d.procs.end(), [&](const auto& p) { return p->id == procID; });
    return it == d.procs.end() ? nullptr : *it;
}

// Runs `action` on an existing procedure of an existing device, within one transaction.
template <typename Action>
OSStatus withProc(AudioObjectID deviceID, AudioDeviceIOProcID procID, Action&& action) {
    auto& hw = SimulatedHardware::shared().impl();
    SimulatedHardware::Impl::Transaction tx(hw);
    SimDevice* d = hw.device(deviceID);
    if (!d) return HALStatus::badDevice;
    auto proc = findProc(*d, procID);
    if (!proc) return HALStatus::badObject;
    return action(hw, *d, proc);
}

}  // namespace

OSStatus SimulatedBackend::createIOProcIDWithBlock(AudioObjectID deviceID, HAL::AudioDeviceIOBlock block,
                                                   AudioDeviceIOProcID& procID) {
    auto& hw = SimulatedHardware::shared().impl();
    // Cleared first, so every failure below leaves the caller with 0 instead of an old id.
    procID = 0;
    if (hw.refuseInsideIOBlock("HAL::createIOProcIDWithBlock")) return HALStatus::illegalOperation;
    SimulatedHardware::Impl::Transaction tx(hw);
    // A planned failure is used up by one call, and before the device is looked up, so even a call
    // with a bad device consumes it.
    if (auto failure = std::exchange(hw.nextIOProcFailure, std::nullopt)) return *failure;
    SimDevice* d = hw.device(deviceID);
    if (!d) return HALStatus::badDevice;
    if (!block) return HALStatus::paramError;
    auto proc = std::make_shared<SimIOProc>();
    proc->id = hw.nextProcID++;
    proc->block = std::move(block);
    // The procedure is added without being started; startDevice sets the flag that makes a cycle
    // call it.
    d->procs.push_back(proc);
    procID = proc->id;
    return HALStatus::noError;
}

OSStatus SimulatedBackend::destroyIOProcID(AudioObjectID deviceID, AudioDeviceIOProcID procID) {
    if (SimulatedHardware::shared().impl().refuseInsideIOBlock("HAL::destroyIOProcID"))
        return HALStatus::illegalOperation;
    return withProc(deviceID, procID, [](SimulatedHardware::Impl& hw, SimDevice& d, const auto& proc) {
        hw.retireProc(d, proc);
        return HALStatus::noError;
    });
}

OSStatus SimulatedBackend::startDevice(AudioObjectID deviceID, AudioDeviceIOProcID procID) {
    if (SimulatedHardware::shared().impl().refuseInsideIOBlock("HAL::startDevice"))
        return HALStatus::illegalOperation;
    return withProc(deviceID, procID, [](SimulatedHardware::Impl& hw, SimDevice&, const auto& proc) {
        // Unlike the planned failure of a creation, this one is consumed only once the device and
        // the procedure have been found.
        if (auto failure = std::exchange(hw.nextStartFailure, std::nullopt)) return *failure;
        proc->started = true;
        return HALStatus::noError;
    });
}

OSStatus SimulatedBackend::stopDevice(AudioObjectID deviceID, AudioDeviceIOProcID procID) {
    auto& hw = SimulatedHardware::shared().impl();
    // A procedure may stop its own device, as on the platform: the stop takes effect after the cycle.
    if (SimulatedHardware::Impl::ioBlockDevice != deviceID && hw.refuseInsideIOBlock("HAL::stopDevice"))
        return HALStatus::illegalOperation;
    return withProc(deviceID, procID, [](SimulatedHardware::Impl& hw, SimDevice& d, const auto& proc) {
        // Other started procedures keep the device running. A cycle in flight has already gathered
        // its calls and may still call this block, hence the note on the next line.
        proc->started = false;
        hw.awaitCycleOf(d);
        return HALStatus::noError;
    });
}

// --- Sound face --------------------------------------------------------------------------------------

void SimulatedHardware::setInputSignal(std::string_view uid, SimulatedSignal signal) {
    Impl::Transaction tx(*impl_);
    if (SimDevice* d = impl_->deviceByUID(uid)) d->inputSignals.assign(d->inputChannelCount(), signal);
}

void SimulatedHardware::setInputSignal(std::string_view uid, std::uint32_t channel, SimulatedSignal signal) {
    Impl::Transaction tx(*impl_);
    SimDevice* d = impl_->deviceByUID(uid);
    if (!d || channel >= d->inputChannelCount()) return;
    // The list may still be shorter than the channel count. Growing it first keeps the signals
    // already set and gives the other channels default ones.
    d->inputSignals.resize(d->inputChannelCount());
    d->inputSignals[channel] = std::move(signal);
}

std::int64_t SimulatedHardware::currentFrame(std::string_view uid) const {
    Impl::Transaction tx(*impl_, Impl::Transaction::RunState::unchanged);
    SimDevice* d = impl_->deviceByUID(uid);
    return d ? impl_->positionNow(*d) : 0;
}

// Always returns exactly `frames` samples, ending at the present frame. At frame 100, asking for
// 480 reads from -380, so the first 380 samples are zeros.
std::vector<float> SimulatedHardware::recentOutput(std::string_view uid, std::uint32_t channel,
                                                   std::size_t frames) const {
    Impl::Transaction tx(*impl_, Impl::Transaction::RunState::unchanged);
    std::vector<float> samples(frames, 0.0f);
    SimDevice* d = impl_->deviceByUID(uid);
    if (!d) return samples;
    const std::int64_t now = impl_->positionNow(*d);
    d->sink.read(channel, now - static_cast<std::int64_t>(frames), samples.data(), 1,
                 static_cast<std::uint32_t>(frames));
    return samples;
}

// Returns what was played since the last call, with `from` as the caller's cursor. From 0, with
// the clock at 1000 and a horizon of 1024, it returns frames 0 to 1000 and sets `from` to 1000.
// When there is nothing new, the cursor stays.
std::vector<float> SimulatedHardware::playedOutput(std::string_view uid, std::uint32_t channel,
                                                   std::int64_t& from) const {
    Impl::Transaction tx(*impl_, Impl::Transaction::RunState::unchanged);
    SimDevice* d = impl_->deviceByUID(uid);
    if (!d || channel >= d->sink.channels.size()) return {};
    // Up to what is both due and written: a late cycle's frames are read once they are there.
    const std::int64_t now = std::min(impl_->positionNow(*d), d->sink.channels[channel].horizon);
    // A caller that has fallen behind by more than the ring skips the lost frames. The first
    // sample then belongs to the new `from` minus the number of samples returned.
    const std::int64_t start = std::max(from, now - d->sink.capacity);
    if (now <= start) return {};
    std::vector<float> samples(static_cast<std::size_t>(now - start), 0.0f);
    d->sink.read(channel, start, samples.data(), 1, static_cast<std::uint32_t>(samples.size()));
    from = now;
    return samples;
}

// The root mean square over the whole span, silence included: a level of 1.0 in a quarter of the
// frames gives 0.5. The sum is kept in double so that long spans lose little precision.
float SimulatedHardware::outputLevel(std::string_view uid, std::uint32_t channel, std::size_t frames) const {
    const auto samples = recentOutput(uid, channel, frames);
    if (samples.empty()) return 0.0f;
    double sum = 0;
    for (float x : samples) sum += static_cast<double>(x) * x;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

std::optional<std::int64_t> SimulatedHardware::firstSoundFrame(std::string_view uid, std::uint32_t channel,
                                                               float threshold) const {
    Impl::Transaction tx(*impl_, Impl::Transaction::RunState::unchanged);
    SimDevice* d = impl_->deviceByUID(uid);
    if (!d) return std::nullopt;
    const SimSink& sink = d->sink;
    if (channel >= sink.channels.size()) return std::nullopt;
    const std::int64_t horizon = sink.channels[channel].horizon;
    // Begins at the oldest frame still kept, so a sound that has been overwritten is not found. It
    // goes on to the horizon, which can lie ahead of the present frame.
    for (std::int64_t p = std::max<std::int64_t>(0, horizon - sink.capacity); p < horizon; ++p)
        if (std::fabs(sink.at(channel, p)) > threshold) return p;
    return std::nullopt;
}

// Covers everything added since the last reset or since the channels were made, including frames
// the ring no longer holds.
float SimulatedHardware::playedPeak(std::string_view uid, std::uint32_t channel) const {
    Impl::Transaction tx(*impl_, Impl::Transaction::RunState::unchanged);
    SimDevice* d = impl_->deviceByUID(uid);
    if (!d || channel >= d->sink.channels.size()) return 0.0f;
    return d->sink.channels[channel].peak;
}

void SimulatedHardware::resetPlayedPeak(std::string_view uid) {
    Impl::Transaction tx(*impl_, Impl::Transaction::RunState::unchanged);
    if (SimDevice* d = impl_->deviceByUID(uid))
        for (auto& channel : d->sink.channels) channel.peak = 0.0f;
}

// Counts the rings' samples only. A sink that was never prepared has no channels and adds nothing;
// two channels of 480000 frames would add 3840000 bytes.
std::size_t SimulatedHardware::keptOutputBytes() const {
    Impl::Transaction tx(*impl_, Impl::Transaction::RunState::unchanged);
    std::size_t bytes = 0;
    for (AudioObjectID id : impl_->deviceOrder)
        if (const SimDevice* d = impl_->device(id))
            bytes += d->sink.channels.size() * static_cast<std::size_t>(d->sink.capacity) * sizeof(float);
    return bytes;
}

}  // namespace fw
