// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <pthread.h>

#include <algorithm>
#include <utility>
#include <cmath>

#include "CoreAudio/SimulatedHardwareImpl.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/VirtualTime.hpp"

// Audio I/O of the simulated hardware. A device runs while one of its I/O procedures is started (or,
// for a speaker, while a program plays to it). Each cycle of n frames at sample position s captures
// frames [s, s+n) of the inputs, calls the procedures, and plays their output at [s+n, s+2n): the
// output is one buffer later than the input, as on real hardware.

namespace fw {

// --- Output memory -----------------------------------------------------------------------------------

void SimSink::prepare(std::uint32_t channelCount, double sampleRate) {
    if (capacity > 0 && channels.size() == channelCount) return;
    capacity = static_cast<std::int64_t>(std::ceil(kSeconds * sampleRate));
    channels.assign(channelCount, std::vector<float>(static_cast<std::size_t>(capacity), 0.0f));
}

void SimSink::add(std::uint32_t channel, std::int64_t position, const float* src, std::size_t stride,
                  std::uint32_t frames) {
    if (capacity == 0 || channel >= channels.size()) return;
    const std::int64_t end = position + frames;
    if (end > horizon) {
        for (std::int64_t p = std::max(horizon, end - capacity); p < end; ++p)
            for (auto& samples : channels) samples[static_cast<std::size_t>(p % capacity)] = 0.0f;
        horizon = end;
    }
    auto& samples = channels[channel];
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::int64_t p = position + i;
        if (p < 0 || p < horizon - capacity) continue;
        samples[static_cast<std::size_t>(p % capacity)] += src[i * stride];
    }
}

float SimSink::at(std::uint32_t channel, std::int64_t position) const {
    if (channel >= channels.size() || position < 0 || position >= horizon || position < horizon - capacity)
        return 0.0f;
    return channels[channel][static_cast<std::size_t>(position % capacity)];
}

// --- Positions ---------------------------------------------------------------------------------------

std::int64_t SimulatedHardware::Impl::mapPosition(std::int64_t position, double fromRate, double toRate) const {
    if (fromRate == toRate || fromRate <= 0) return position;
    return std::llround(static_cast<double>(position) * toRate / fromRate);
}

std::int64_t SimulatedHardware::Impl::positionNow(SimDevice& d) {
    const auto elapsed = std::chrono::duration_cast<Duration>(Clock::now() - epoch).count();
    return static_cast<std::int64_t>(std::floor(static_cast<double>(elapsed) * deviceRate(d) / 1e9));
}

// --- Running devices ---------------------------------------------------------------------------------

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
            if (run == static_cast<bool>(d->runner)) continue;
            if (run)
                startRunner(*d);
            else
                stopRunner(*d);
            changedAny = true;
        }
    }
    for (AudioObjectID id : deviceOrder) {
        SimDevice* d = device(id);
        if (!d) continue;
        const bool running = isRunningSomewhere(*d);
        if (running != d->wasRunningSomewhere) {
            d->wasRunningSomewhere = running;
            changed(id, {HALSelector::deviceIsRunningSomewhere});
        }
    }
}

void SimulatedHardware::Impl::startRunner(SimDevice& d) {
    d.runner = std::make_unique<SimDeviceRunner>();
    d.runner->generation = nextRunnerGeneration++;
    d.nextSampleTime = positionNow(d);
    if (VirtualTime::isActive()) {
        scheduleVirtualCycle(d);
        return;
    }
    SimDeviceRunner* runner = d.runner.get();
    const AudioObjectID id = d.id;
    runner->thread = std::thread([this, runner, id] {
        pthread_setname_np(pthread_self(), "fw-sim-device");
        for (;;) {
            MonoTime deadline;
            {
                Transaction tx(*this);
                SimDevice* current = device(id);
                if (runner->stopRequested.load() || !current || current->runner.get() != runner) break;
                const double seconds =
                    static_cast<double>(current->nextSampleTime + current->bufferFrameSize) / deviceRate(*current);
                deadline = epoch + std::chrono::duration_cast<MonoTime::duration>(std::chrono::duration<double>(seconds));
            }
            std::this_thread::sleep_until(deadline);
            Transaction tx(*this);
            SimDevice* current = device(id);
            if (runner->stopRequested.load() || !current || current->runner.get() != runner) break;
            runCycle(*current);
        }
    });
}

void SimulatedHardware::Impl::stopRunner(SimDevice& d) {
    if (!d.runner) return;
    d.runner->stopRequested.store(true);
    d.runner->nextCycle.cancel();
    retiredRunners.push_back(std::move(d.runner));
}

void SimulatedHardware::Impl::scheduleVirtualCycle(SimDevice& d) {
    const double seconds = static_cast<double>(d.nextSampleTime + d.bufferFrameSize) / deviceRate(d);
    const MonoTime due = epoch + std::chrono::duration_cast<MonoTime::duration>(std::chrono::duration<double>(seconds));
    const AudioObjectID id = d.id;
    const std::uint64_t generation = d.runner->generation;
    d.runner->nextCycle = VirtualTime::schedule(due, [this, id, generation] {
        Transaction tx(*this);
        SimDevice* current = device(id);
        if (!current || !current->runner || current->runner->generation != generation) return;
        runCycle(*current);
        if (current->runner && current->runner->generation == generation) scheduleVirtualCycle(*current);
    });
}

// --- One cycle ---------------------------------------------------------------------------------------

void SimulatedHardware::Impl::runCycle(SimDevice& d) {
    const std::uint32_t n = std::max<std::uint32_t>(d.bufferFrameSize, 1);
    const double rate = deviceRate(d);
    const std::int64_t s = d.nextSampleTime;
    const auto inputs = inputLayout(d);
    const auto outputs = outputLayout(d);

    // Capture frames [s, s+n) of every input stream, interleaved, one buffer per stream.
    std::uint32_t inputChannels = 0;
    for (const SimStream& stream : inputs) inputChannels += stream.channels;
    d.inputSamples.assign(static_cast<std::size_t>(n) * inputChannels, 0.0f);
    d.inputBuffers.resize(inputs.size());
    std::size_t offset = 0;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const SimStream& stream = inputs[k];
        float* data = d.inputSamples.data() + offset;
        d.inputBuffers[k] = {stream.channels, n * stream.channels * 4u, data};
        offset += static_cast<std::size_t>(n) * stream.channels;
        if (stream.tap) {
            renderTap(*stream.tap, s, n, rate, data);
            continue;
        }
        SimDevice& source = *stream.device;
        const std::int64_t from = mapPosition(s, rate, source.sampleRate);
        for (std::uint32_t c = 0; c < stream.channels; ++c) {
            const std::uint32_t channel = stream.firstChannel + c;
            if (source.isLoopback()) {
                for (std::uint32_t i = 0; i < n; ++i) data[i * stream.channels + c] = source.sink.at(channel, from + i);
            } else if (channel < source.inputSignals.size()) {
                source.inputSignals[channel].mixInto(channel, from, n, source.sampleRate, data + c, stream.channels);
            }
        }
    }

    // Run the procedures; each gets its own zeroed output, and the outputs are mixed.
    std::uint32_t outputChannels = 0;
    for (const SimStream& stream : outputs) outputChannels += stream.channels;
    d.outputMix.assign(static_cast<std::size_t>(n) * outputChannels, 0.0f);
    const auto hostNow = static_cast<std::uint64_t>(std::chrono::duration_cast<Duration>(Clock::now() - epoch).count());
    const AudioTimeStamp inputTime{static_cast<double>(s), hostNow};
    const AudioTimeStamp outputTime{static_cast<double>(s + n), hostNow};
    const auto procs = d.procs;  // a procedure may go while another runs
    for (const auto& proc : procs) {
        if (!proc->started) continue;
        proc->inputView = d.inputBuffers;
        for (std::size_t k = 0; k < proc->inputView.size() && k < proc->inputStreamOn.size(); ++k)
            if (!proc->inputStreamOn[k]) proc->inputView[k].data = nullptr;
        proc->outputSamples.assign(d.outputMix.size(), 0.0f);
        proc->outputBuffers.resize(outputs.size());
        std::size_t outOffset = 0;
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            proc->outputBuffers[k] = {outputs[k].channels, n * outputs[k].channels * 4u,
                                      proc->outputSamples.data() + outOffset};
            outOffset += static_cast<std::size_t>(n) * outputs[k].channels;
        }
        const AudioBufferList in{static_cast<std::uint32_t>(proc->inputView.size()), proc->inputView.data()};
        AudioBufferList out{static_cast<std::uint32_t>(proc->outputBuffers.size()), proc->outputBuffers.data()};
        proc->block(&outputTime, &in, &inputTime, &out, &outputTime);
        for (std::size_t i = 0; i < d.outputMix.size(); ++i) d.outputMix[i] += proc->outputSamples[i];
    }

    // Play the mix at [s+n, s+2n) on the devices behind the output streams.
    auto play = [&](SimDevice& target, const SimStream& stream, const float* data) {
        const std::int64_t at = mapPosition(s + n, rate, target.sampleRate);
        target.sink.prepare(target.outputChannelCount(), target.sampleRate);
        for (std::uint32_t c = 0; c < stream.channels; ++c)
            target.sink.add(stream.firstChannel + c, at, data + c, stream.channels, n);
    };
    offset = 0;
    for (const SimStream& stream : outputs) {
        const float* data = d.outputMix.data() + offset;
        offset += static_cast<std::size_t>(n) * stream.channels;
        if (!d.stacked) {
            play(*stream.device, stream, data);
            continue;
        }
        for (const std::string& uid : d.subDeviceUIDs)
            if (SimDevice* sub = deviceByUID(uid); sub && !sub->isAggregate()) play(*sub, stream, data);
    }

    // Programs play to their output device unless a tap silences them.
    if (d.role == SimDevice::Role::hardware && d.outputChannelCount() > 0) {
        const std::uint32_t channels = d.outputChannelCount();
        d.sink.prepare(channels, d.sampleRate);
        for (AudioObjectID id : processOrder) {
            SimProcess* p = process(id);
            if (!p || !p->program.playing || outputDeviceOf(*p) != &d || isMutedByTap(*p)) continue;
            d.tapScratch.assign(2 * static_cast<std::size_t>(n), 0.0f);
            p->program.signal.mixInto(0, s + n, n, d.sampleRate, d.tapScratch.data(), 2);
            p->program.signal.mixInto(1, s + n, n, d.sampleRate, d.tapScratch.data() + 1, 2);
            d.sink.add(0, s + n, d.tapScratch.data(), 2, n);
            if (channels > 1) d.sink.add(1, s + n, d.tapScratch.data() + 1, 2, n);
        }
    }
    d.nextSampleTime = s + n;
}

// --- I/O procedures ----------------------------------------------------------------------------------

namespace HAL {
namespace {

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

OSStatus createIOProcIDWithBlock(AudioObjectID deviceID, AudioDeviceIOBlock block, AudioDeviceIOProcID& procID) {
    auto& hw = SimulatedHardware::shared().impl();
    SimulatedHardware::Impl::Transaction tx(hw);
    procID = 0;
    if (auto failure = std::exchange(hw.nextIOProcFailure, std::nullopt)) return *failure;
    SimDevice* d = hw.device(deviceID);
    if (!d) return HALStatus::badDevice;
    if (!block) return HALStatus::paramError;
    auto proc = std::make_shared<SimIOProc>();
    proc->id = hw.nextProcID++;
    proc->block = std::move(block);
    d->procs.push_back(proc);
    procID = proc->id;
    return HALStatus::noError;
}

OSStatus destroyIOProcID(AudioObjectID deviceID, AudioDeviceIOProcID procID) {
    return withProc(deviceID, procID, [](auto&, SimDevice& d, const std::shared_ptr<SimIOProc>& proc) {
        proc->started = false;
        d.procs.erase(std::remove(d.procs.begin(), d.procs.end(), proc), d.procs.end());
        return HALStatus::noError;
    });
}

OSStatus startDevice(AudioObjectID deviceID, AudioDeviceIOProcID procID) {
    return withProc(deviceID, procID, [](SimulatedHardware::Impl& hw, SimDevice&, const std::shared_ptr<SimIOProc>& proc) {
        if (auto failure = std::exchange(hw.nextStartFailure, std::nullopt)) return *failure;
        proc->started = true;
        return HALStatus::noError;
    });
}

OSStatus stopDevice(AudioObjectID deviceID, AudioDeviceIOProcID procID) {
    return withProc(deviceID, procID, [](auto&, SimDevice&, const std::shared_ptr<SimIOProc>& proc) {
        proc->started = false;
        return HALStatus::noError;
    });
}

}  // namespace HAL

// --- Sound face --------------------------------------------------------------------------------------

void SimulatedHardware::setInputSignal(std::string_view uid, Signal signal) {
    Impl::Transaction tx(*impl_);
    if (SimDevice* d = impl_->deviceByUID(uid)) d->inputSignals.assign(d->inputChannelCount(), signal);
}

void SimulatedHardware::setInputSignal(std::string_view uid, std::uint32_t channel, Signal signal) {
    Impl::Transaction tx(*impl_);
    SimDevice* d = impl_->deviceByUID(uid);
    if (!d || channel >= d->inputChannelCount()) return;
    d->inputSignals.resize(d->inputChannelCount());
    d->inputSignals[channel] = std::move(signal);
}

std::int64_t SimulatedHardware::currentFrame(std::string_view uid) const {
    Impl::Transaction tx(*impl_);
    SimDevice* d = impl_->deviceByUID(uid);
    return d ? impl_->positionNow(*d) : 0;
}

std::vector<float> SimulatedHardware::recentOutput(std::string_view uid, std::uint32_t channel,
                                                   std::size_t frames) const {
    Impl::Transaction tx(*impl_);
    std::vector<float> samples(frames, 0.0f);
    SimDevice* d = impl_->deviceByUID(uid);
    if (!d) return samples;
    const std::int64_t now = impl_->positionNow(*d);
    const std::int64_t first = now - static_cast<std::int64_t>(frames);
    for (std::size_t i = 0; i < frames; ++i) samples[i] = d->sink.at(channel, first + static_cast<std::int64_t>(i));
    return samples;
}

float SimulatedHardware::outputLevel(std::string_view uid, std::uint32_t channel, std::size_t frames) const {
    const auto samples = recentOutput(uid, channel, frames);
    if (samples.empty()) return 0.0f;
    double sum = 0;
    for (float x : samples) sum += static_cast<double>(x) * x;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

std::optional<std::int64_t> SimulatedHardware::firstSoundFrame(std::string_view uid, std::uint32_t channel,
                                                               float threshold) const {
    Impl::Transaction tx(*impl_);
    SimDevice* d = impl_->deviceByUID(uid);
    if (!d) return std::nullopt;
    const SimSink& sink = d->sink;
    for (std::int64_t p = std::max<std::int64_t>(0, sink.horizon - sink.capacity); p < sink.horizon; ++p)
        if (std::fabs(sink.at(channel, p)) > threshold) return p;
    return std::nullopt;
}

}  // namespace fw
