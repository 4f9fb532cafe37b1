// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "CoreAudio/SimulatedHardwareImpl.hpp"
#include "Foundation/Clock.hpp"

// One I/O cycle of a running device. Of n frames at sample position s it captures frames [s, s+n) of
// the inputs, calls the started procedures, and plays their mixed output at [s+n, s+2n): the output is
// one buffer later than the input, as on real hardware. Capturing and playing happen under the state
// lock; the procedures are called without it, so that the program's I/O blocks never wait for the
// hardware layer and the hardware layer never waits for them.

namespace fw {
namespace {

using Direction = SimRateConverter::Direction;

// Keeps `converter` when it still converts what is asked for, makes a new one when the rates differ,
// and drops it when they do not.
void keepOrMake(std::unique_ptr<SimRateConverter>& converter, Direction direction, double fromRate,
                double toRate, std::uint32_t channels, std::uint32_t frames) {
    if (fromRate == toRate || fromRate <= 0 || toRate <= 0 || channels == 0) {
        converter.reset();
        return;
    }
    if (converter && converter->converts(direction, fromRate, toRate, channels, frames)) return;
    try {
        converter = std::make_unique<SimRateConverter>(direction, fromRate, toRate, channels, frames);
    } catch (const std::exception&) {
        converter.reset();  // the stream stays silent
    }
}

std::uint32_t channelsOf(const std::vector<SimStream>& streams) {
    std::uint32_t total = 0;
    for (const SimStream& stream : streams) total += stream.channels;
    return total;
}

// Points one buffer per stream into `samples`, which holds `frames` frames of every stream in turn.
void pointBuffers(const std::vector<SimStream>& streams, std::uint32_t frames, std::vector<float>& samples,
                  std::vector<AudioBuffer>& buffers) {
    buffers.resize(streams.size());
    std::size_t offset = 0;
    for (std::size_t k = 0; k < streams.size(); ++k) {
        buffers[k] = {streams[k].channels, frames * streams[k].channels * 4u, samples.data() + offset};
        offset += static_cast<std::size_t>(frames) * streams[k].channels;
    }
}

}  // namespace

// --- Make-up -----------------------------------------------------------------------------------------

void SimulatedHardware::Impl::prepareCycle(SimDevice& d, SimCycle& c) {
    c.rate = deviceRate(d);
    c.frames = std::max<std::uint32_t>(d.bufferFrameSize, 1);
    const std::uint32_t n = c.frames;
    inputLayout(d, c.inputs);
    outputLayout(d, c.outputs);

    c.targets.clear();
    std::size_t offset = 0;
    for (const SimStream& stream : c.outputs) {
        if (!d.stacked) {
            c.targets.push_back({stream, offset});
        } else {
            // A stack plays one set of channels on every sub-device.
            for (const std::string& uid : d.subDeviceUIDs)
                if (SimDevice* sub = deviceByUID(uid); sub && !sub->isAggregate())
                    c.targets.push_back(
                        {{sub->id, stream.firstChannel, stream.channels, kAudioObjectUnknown}, offset});
        }
        offset += static_cast<std::size_t>(n) * stream.channels;
    }

    // Sub-devices at another rate than the device's are resampled to it, both ways.
    c.inputConverters.resize(c.inputs.size());
    for (std::size_t k = 0; k < c.inputs.size(); ++k) {
        const SimStream& stream = c.inputs[k];
        double sourceRate = c.rate;  // programs are heard at the rate of whoever listens
        if (SimDevice* source = device(stream.device)) {
            sourceRate = source->sampleRate;
        } else if (SimTap* t = tap(stream.tap);
                   t && t->description.kind == HAL::ProcessTapDescription::Kind::deviceStream) {
            if (SimDevice* tapped = deviceByUID(t->description.deviceUID)) sourceRate = tapped->sampleRate;
        }
        keepOrMake(c.inputConverters[k], Direction::fromSubDevice, sourceRate, c.rate, stream.channels, n);
    }
    c.targetConverters.resize(c.targets.size());
    for (std::size_t k = 0; k < c.targets.size(); ++k) {
        SimDevice* target = device(c.targets[k].stream.device);
        if (!target) continue;
        target->sink.prepare(target->outputChannelCount(), target->sampleRate);
        keepOrMake(c.targetConverters[k], Direction::toSubDevice, c.rate, target->sampleRate,
                   c.targets[k].stream.channels, n);
    }
    if (d.role == SimDevice::Role::hardware && d.outputChannelCount() > 0)
        d.sink.prepare(d.outputChannelCount(), d.sampleRate);

    c.inputSamples.resize(static_cast<std::size_t>(n) * channelsOf(c.inputs));
    pointBuffers(c.inputs, n, c.inputSamples, c.inputBuffers);
    c.procInput.resize(c.inputs.size());
    c.outputMix.resize(static_cast<std::size_t>(n) * channelsOf(c.outputs));
    c.procOutput.resize(c.outputMix.size());
    c.procOutputBuffers.resize(c.outputs.size());
    c.calls.reserve(d.procs.size());
    c.streamOn.reserve(d.procs.size() * c.inputs.size());
    c.scratch.resize(2 * static_cast<std::size_t>(n));
}

// --- The cycle ---------------------------------------------------------------------------------------

bool SimulatedHardware::Impl::clockStalled(SimDevice& d) {
    if (d.stalled) return true;
    return std::any_of(d.subDeviceUIDs.begin(), d.subDeviceUIDs.end(), [this](const std::string& uid) {
        const SimDevice* sub = deviceByUID(uid);
        return sub && sub->stalled;
    });
}

bool SimulatedHardware::Impl::beginCycle(SimDeviceRunner& r) {
    SimDevice* d = device(r.device);
    if (r.stopRequested || !d || d->runner.get() != &r) return false;
    if (clockStalled(*d)) {
        // The device runs but delivers nothing: its cycles pass without a call.
        d->nextSampleTime += std::max<std::uint32_t>(d->bufferFrameSize, 1);
        return false;
    }
    SimCycle& c = r.cycle;
    prepareCycle(*d, c);
    c.start = d->nextSampleTime;

    for (std::size_t k = 0; k < c.inputs.size(); ++k) {
        auto* data = static_cast<float*>(c.inputBuffers[k].data);
        std::fill(data, data + static_cast<std::size_t>(c.frames) * c.inputs[k].channels, 0.0f);
        captureStream(c, k, data);
    }

    c.calls.clear();
    for (const auto& proc : d->procs)
        if (proc->started) c.calls.push_back(proc.get());
    c.streamOn.assign(c.calls.size() * c.inputs.size(), 1);
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
        const std::vector<bool>& on = c.calls[i]->inputStreamOn;
        for (std::size_t k = 0; k < c.inputs.size() && k < on.size(); ++k)
            c.streamOn[i * c.inputs.size() + k] = on[k];
    }

    const auto hostNow =
        static_cast<std::uint64_t>(std::chrono::duration_cast<Duration>(Clock::now() - epoch).count());
    c.inputTime = {static_cast<double>(c.start), hostNow};
    c.outputTime = {static_cast<double>(c.start + c.frames), hostNow};
    r.inFlight = true;
    r.cycleThread = std::this_thread::get_id();
    return true;
}

void SimulatedHardware::Impl::callBlocks(SimDeviceRunner& r) noexcept {
    SimCycle& c = r.cycle;
    std::fill(c.outputMix.begin(), c.outputMix.end(), 0.0f);
    ioBlockDevice = r.device;
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
        // Each procedure gets the input (its switched-off streams without data) and a zeroed output.
        for (std::size_t k = 0; k < c.inputs.size(); ++k) {
            c.procInput[k] = c.inputBuffers[k];
            if (!c.streamOn[i * c.inputs.size() + k]) c.procInput[k].data = nullptr;
        }
        std::fill(c.procOutput.begin(), c.procOutput.end(), 0.0f);
        pointBuffers(c.outputs, c.frames, c.procOutput, c.procOutputBuffers);
        const AudioBufferList in{static_cast<std::uint32_t>(c.procInput.size()), c.procInput.data()};
        AudioBufferList out{static_cast<std::uint32_t>(c.procOutputBuffers.size()),
                            c.procOutputBuffers.data()};
        c.calls[i]->block(&c.outputTime, &in, &c.inputTime, &out, &c.outputTime);
        for (std::size_t j = 0; j < c.outputMix.size(); ++j) c.outputMix[j] += c.procOutput[j];
    }
    ioBlockDevice = kAudioObjectUnknown;
}

void SimulatedHardware::Impl::endCycle(SimDeviceRunner& r) {
    r.inFlight = false;
    ++r.cyclesDone;
    cycleEnded.notify_all();
    SimDevice* d = device(r.device);
    // A device that has gone plays nothing; one whose procedure stopped it plays this last cycle.
    if (!d || (d->runner && d->runner.get() != &r)) return;
    SimCycle& c = r.cycle;
    for (std::size_t k = 0; k < c.targets.size(); ++k) playTarget(c, k);
    playPrograms(*d, c);
    d->nextSampleTime = c.start + c.frames;
}

// --- Capture and play --------------------------------------------------------------------------------

namespace {

// Reads a cycle of a source at another rate through its converter, or at the cycle's rate directly
// (a source at another rate without a converter stays silent). `read(position, frames, data)` fills
// `frames` interleaved frames of the source from `position` on.
template <typename Read>
void readSource(const SimCycle& c, SimRateConverter* converter, double sourceRate, float* data, Read&& read) {
    const std::int64_t position = SimulatedHardware::Impl::mapPosition(c.start, c.rate, sourceRate);
    if (converter)
        converter->pull(position, data, read);
    else if (sourceRate == c.rate)
        read(position, c.frames, data);
}

}  // namespace

void SimulatedHardware::Impl::captureStream(SimCycle& c, std::size_t index, float* data) {
    const SimStream& stream = c.inputs[index];
    SimRateConverter* converter = c.inputConverters[index].get();
    if (SimTap* t = tap(stream.tap)) {
        const auto& desc = t->description;
        if (desc.kind != HAL::ProcessTapDescription::Kind::deviceStream) {
            renderProgramTap(*t, c.start, c.frames, c.rate, data);
            return;
        }
        // What a device's output stream plays, as a stereo pair.
        SimDevice* source = deviceByUID(desc.deviceUID);
        if (!source || source->isAggregate()) return;
        const auto& streams = source->outputStreams;
        const auto which = static_cast<std::size_t>(std::max(desc.stream, 0));
        if (which >= streams.size() || streams[which] == 0) return;
        std::uint32_t left = 0;
        for (std::size_t i = 0; i < which; ++i) left += streams[i];
        const std::uint32_t right = streams[which] > 1 ? left + 1 : left;
        readSource(c, converter, source->sampleRate, data,
                   [&](std::int64_t position, std::uint32_t frames, float* out) {
                       source->sink.read(left, position, out, 2, frames);
                       source->sink.read(right, position, out + 1, 2, frames);
                   });
        return;
    }
    SimDevice* source = device(stream.device);
    if (!source) return;
    const std::uint32_t channels = stream.channels;
    readSource(c, converter, source->sampleRate, data,
               [&](std::int64_t position, std::uint32_t frames, float* out) {
                   std::fill(out, out + static_cast<std::size_t>(frames) * channels, 0.0f);
                   for (std::uint32_t ch = 0; ch < channels; ++ch) {
                       const std::uint32_t channel = stream.firstChannel + ch;
                       if (source->isLoopback()) {
                           source->sink.read(channel, position, out + ch, channels, frames);
                       } else if (channel < source->inputSignals.size()) {
                           source->inputSignals[channel].mixInto(channel, position, frames,
                                                                 source->sampleRate, out + ch, channels);
                       }
                   }
               });
}

void SimulatedHardware::Impl::playTarget(SimCycle& c, std::size_t index) {
    const SimPlayTarget& target = c.targets[index];
    SimDevice* played = device(target.stream.device);
    if (!played) return;
    const float* data = c.outputMix.data() + target.mixOffset;
    const std::uint32_t channels = target.stream.channels;
    auto write = [&](std::int64_t position, std::uint32_t frames, const float* samples) {
        for (std::uint32_t ch = 0; ch < channels; ++ch)
            played->sink.add(target.stream.firstChannel + ch, position, samples + ch, channels, frames);
    };
    const std::int64_t at = mapPosition(c.start + c.frames, c.rate, played->sampleRate);
    if (SimRateConverter* converter = c.targetConverters[index].get())
        converter->push(at, data, write);
    else if (played->sampleRate == c.rate)
        write(at, c.frames, data);
}

void SimulatedHardware::Impl::playPrograms(SimDevice& d, SimCycle& c) {
    // Programs play to their output device unless a tap silences them.
    if (d.role != SimDevice::Role::hardware || d.outputChannelCount() == 0) return;
    const std::uint32_t n = c.frames;
    const std::int64_t at = c.start + n;
    for (AudioObjectID id : processOrder) {
        SimProcess* p = process(id);
        if (!p || !p->program.playing || outputDeviceOf(*p) != &d || isMutedByTap(*p)) continue;
        std::fill(c.scratch.begin(), c.scratch.end(), 0.0f);
        p->program.signal.mixInto(0, at, n, d.sampleRate, c.scratch.data(), 2);
        p->program.signal.mixInto(1, at, n, d.sampleRate, c.scratch.data() + 1, 2);
        d.sink.add(0, at, c.scratch.data(), 2, n);
        if (d.outputChannelCount() > 1) d.sink.add(1, at, c.scratch.data() + 1, 2, n);
    }
}

}  // namespace fw
