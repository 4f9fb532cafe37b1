// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/AudioOutputUnit.hpp"

#include <algorithm>

#include "Accelerate/Interleaving.hpp"
#include "CoreAudio/HAL.hpp"
#include "Foundation/HandOverBuffer.hpp"
#include "Foundation/RealtimeScope.hpp"

namespace fw {

namespace {
constexpr std::uint32_t kMaxFrames = 4096;
constexpr std::size_t kMaxDeviceChannels = 512;
}  // namespace

// Shared with the I/O procedure, which may outlive a stop by one finishing cycle.
struct AudioOutputUnit::State {
    RenderSource source;
    std::uint32_t clientChannels = 2;
    std::uint32_t sliceFrames = kMaxFrames;  // the most frames the source renders at once
    std::vector<float> clientSamples;
    std::vector<AudioBuffer> clientBuffers;

    // The channel map crosses to the I/O thread through a hand-over the cycle only tries: a cycle that
    // finds it being changed keeps the map it has and takes the new one next time.
    HandOverBuffer<std::int32_t> map{kMaxDeviceChannels, 0, -1};
    std::vector<std::int32_t> ioMap = std::vector<std::int32_t>(kMaxDeviceChannels, -1);
    std::size_t ioMapLength = 0;

    // The fade to silence before a stop: asked for on the main queue, played by the I/O cycles.
    std::atomic<std::uint32_t> fadeRequest{0};  // frames of the fade asked for; 0: none
    std::atomic<bool> silent{false};            // the fade and the silence after it have been played
    std::uint32_t fadeFrames = 0;               // I/O thread: the fade under way, and how far it is
    std::uint32_t fadeDone = 0;
    bool faded = false;                         // I/O thread: the fade has reached silence

    void prepare(std::uint32_t maximumFrames) {
        sliceFrames = std::clamp<std::uint32_t>(maximumFrames, 1, kMaxFrames);
        clientSamples.assign(static_cast<std::size_t>(clientChannels) * sliceFrames, 0.0f);
        clientBuffers.assign(clientChannels, AudioBuffer{});
        fadeRequest.store(0, std::memory_order_relaxed);
        silent.store(false, std::memory_order_relaxed);
        fadeFrames = fadeDone = 0;
        faded = false;
    }

    // Scales the slice's client channels along the fade; true once the fade has reached silence.
    bool fade(std::uint32_t n) noexcept {
        if (fadeFrames == 0) fadeFrames = fadeRequest.load(std::memory_order_acquire);
        if (fadeFrames == 0) return false;
        for (auto& b : clientBuffers) {
            auto* samples = static_cast<float*>(b.data);
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint32_t at = std::min(fadeDone + i + 1, fadeFrames);
                samples[i] *= static_cast<float>(fadeFrames - at) / static_cast<float>(fadeFrames);
            }
        }
        fadeDone = std::min(fadeDone + n, fadeFrames);
        return fadeDone == fadeFrames;
    }

    void cycle(const AudioTimeStamp* time, AudioBufferList* out) noexcept {
        if (!out || out->numberBuffers == 0) return;
        map.refresh(ioMap, ioMapLength);
        const bool hasMap = ioMapLength > 0;
        const std::uint32_t firstChannels = std::max<std::uint32_t>(out->buffers[0].numberChannels, 1);
        const std::uint32_t frames = out->buffers[0].dataByteSize / (4u * firstChannels);
        AudioTimeStamp sliceTime = time ? *time : AudioTimeStamp{};
        const bool quiet = faded;
        for (std::uint32_t done = 0; done < frames;) {
            const std::uint32_t n = std::min(frames - done, sliceFrames);
            for (std::uint32_t c = 0; c < clientChannels; ++c)
                clientBuffers[c] = {1, n * 4u, clientSamples.data() + static_cast<std::size_t>(c) * sliceFrames};
            AudioBufferList client{clientChannels, clientBuffers.data()};
            // Once faded out, the graph is no longer rendered: only silence is left to play. The device's
            // buffers come zeroed, so silence is played by writing nothing.
            AudioUnitRenderActionFlags flags = 0;
            if (faded || !source || source(flags, sliceTime, n, client) != 0 ||
                (flags & AURenderAction::outputIsSilence) != 0) {
                // A fade asked for over silence has nothing left to fade.
                faded = faded || fadeRequest.load(std::memory_order_acquire) != 0;
                done += n;
                sliceTime.sampleTime += n;
                continue;
            }
            faded = fade(n);
            // Spread the client channels over the device's channels, stream by stream.
            std::uint32_t deviceChannel = 0;
            for (std::uint32_t s = 0; s < out->numberBuffers; ++s) {
                AudioBuffer& buffer = out->buffers[s];
                const std::uint32_t channels = buffer.numberChannels;
                auto* data = static_cast<float*>(buffer.data);
                float* frame = data ? data + static_cast<std::size_t>(done) * channels : nullptr;
                const float* pair[2] = {nullptr, nullptr};
                // A channel without a client channel is left as it came: silent.
                for (std::uint32_t c = 0; c < channels; ++c, ++deviceChannel) {
                    std::int32_t from = -1;
                    if (hasMap) {
                        if (deviceChannel < ioMapLength) from = ioMap[deviceChannel];
                    } else if (deviceChannel < clientChannels) {
                        from = static_cast<std::int32_t>(deviceChannel);
                    }
                    if (!frame) continue;
                    const float* src = from < 0 || static_cast<std::uint32_t>(from) >= clientChannels
                                           ? nullptr
                                           : static_cast<const float*>(clientBuffers[static_cast<std::size_t>(from)].data);
                    if (channels == 2)
                        pair[c] = src;
                    else if (src)
                        Interleaving::toChannel(src, c, channels, frame, n);
                }
                if (frame && channels == 2) Interleaving::interleave(pair, 2, frame, n);
            }
            done += n;
            sliceTime.sampleTime += n;
        }
        // The fade counts as played once a whole cycle of silence has followed it: a sound server may play
        // what a cycle hands it a cycle later, and stopping sooner would drop the fade's end.
        if (quiet) silent.store(true, std::memory_order_release);
    }
};

AudioOutputUnit::AudioOutputUnit()
    : AudioUnit(description, AudioComponentInstantiationOptions::none), state_(std::make_shared<State>()) {}

AudioOutputUnit::~AudioOutputUnit() { stopIO(); }

OSStatus AudioOutputUnit::getProperty(AudioUnitPropertyID property, AudioUnitScope scope, AudioUnitElement element,
                                      AudioUnitPropertyValue& value) const {
    if (property == AudioUnitProperty::currentDevice) {
        if (scope != AudioUnitScopes::global || element != 0) return AUStatus::invalidScope;
        value = std::uint32_t{device_};
        return AUStatus::noErr;
    }
    if (property == AudioUnitProperty::channelMap) {
        if (scope != AudioUnitScopes::output) return AUStatus::invalidScope;
        value = state_->map.copy();
        return AUStatus::noErr;
    }
    return AUStatus::invalidProperty;
}

OSStatus AudioOutputUnit::setProperty(AudioUnitPropertyID property, AudioUnitScope scope, AudioUnitElement element,
                                      const AudioUnitPropertyValue& value) {
    if (property == AudioUnitProperty::currentDevice) {
        if (scope != AudioUnitScopes::global || element != 0) return AUStatus::invalidScope;
        const auto* device = std::get_if<std::uint32_t>(&value);
        if (!device) return AUStatus::invalidPropertyValue;
        if (*device != kAudioObjectUnknown && !HAL::hasProperty(*device, {HALSelector::deviceUID}))
            return HALStatus::badDevice;
        if (*device == device_) return AUStatus::noErr;
        const bool wasRunning = isRunningIO();
        destroyIO();
        device_ = *device;
        OSStatus status = AUStatus::noErr;
        if (wasRunning) status = createIO();
        propertyChanged(property, scope, element);
        return status;
    }
    if (property == AudioUnitProperty::channelMap) {
        if (scope != AudioUnitScopes::output) return AUStatus::invalidScope;
        const auto* map = std::get_if<std::vector<std::int32_t>>(&value);
        if (!map) return AUStatus::invalidPropertyValue;
        if (map->size() > kMaxDeviceChannels) return AUStatus::invalidPropertyValue;
        state_->map.assign(*map);
        if (ioProc_ != 0) useMappedOutputs(ioProc_, *map);
        return AUStatus::noErr;
    }
    return AUStatus::invalidProperty;
}

void AudioOutputUnit::setRenderSource(RenderSource source) { state_->source = std::move(source); }

void AudioOutputUnit::setClientChannels(std::uint32_t channels) { state_->clientChannels = std::max(channels, 1u); }

OSStatus AudioOutputUnit::startIO() {
    if (isRunningIO()) return AUStatus::noErr;
    return createIO();
}

void AudioOutputUnit::stopIO() { destroyIO(); }

void AudioOutputUnit::fadeOut(std::uint32_t frames) noexcept {
    std::uint32_t none = 0;
    state_->fadeRequest.compare_exchange_strong(none, std::max(frames, 1u), std::memory_order_release);
}

bool AudioOutputUnit::isFadedOut() const noexcept {
    return !isRunningIO() || state_->silent.load(std::memory_order_acquire);
}

OSStatus AudioOutputUnit::createIO() {
    if (device_ == kAudioObjectUnknown) return HALStatus::badDevice;
    state_->prepare(maximumFramesToRender());
    AudioDeviceIOProcID proc = 0;
    OSStatus status = HAL::createIOProcIDWithBlock(
        device_,
        [state = state_](const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList* out,
                         const AudioTimeStamp* outputTime) {
            RealtimeScope realtime;
            state->cycle(outputTime, out);
        },
        proc);
    if (status != HALStatus::noError) return status;
    if (proc == 0) return HALStatus::unspecified;
    ignoreInput(proc);
    useMappedOutputs(proc, state_->map.copy());
    status = HAL::startDevice(device_, proc);
    if (status != HALStatus::noError) {
        HAL::destroyIOProcID(device_, proc);
        return status;
    }
    ioProc_ = proc;
    ioDevice_ = device_;
    return AUStatus::noErr;
}

void AudioOutputUnit::ignoreInput(AudioDeviceIOProcID proc) {
    // The unit only plays: its procedure asks for none of the device's input, so none is captured for it.
    const AudioObjectPropertyAddress address{HALSelector::ioProcStreamUsage, HALScope::input, HALElement::main};
    IOProcStreamUsage usage;
    if (HAL::getProperty(device_, address, usage, proc) != HALStatus::noError || usage.streamIsOn.empty()) return;
    usage.streamIsOn.assign(usage.streamIsOn.size(), false);
    HAL::setPropertyData(device_, address, usage);
}

void AudioOutputUnit::useMappedOutputs(AudioDeviceIOProcID proc, const std::vector<std::int32_t>& map) {
    // Only the streams a client channel reaches are asked for: the rest would carry silence only.
    const AudioObjectPropertyAddress address{HALSelector::ioProcStreamUsage, HALScope::output,
                                             HALElement::main};
    IOProcStreamUsage usage;
    if (HAL::getProperty(device_, address, usage, proc) != HALStatus::noError || usage.streamIsOn.empty())
        return;
    StreamConfiguration streams;
    if (HAL::getProperty(device_, {HALSelector::streamConfiguration, HALScope::output, HALElement::main},
                         streams) != HALStatus::noError ||
        streams.channelsPerStream.size() != usage.streamIsOn.size())
        return;
    const std::uint32_t clientChannels = state_->clientChannels;
    std::uint32_t deviceChannel = 0;
    std::vector<bool> channelReached;
    for (std::size_t s = 0; s < streams.channelsPerStream.size(); ++s) {
        bool reached = false;
        for (std::uint32_t c = 0; c < streams.channelsPerStream[s]; ++c, ++deviceChannel) {
            std::int64_t from = -1;
            if (map.empty())
                from = deviceChannel;
            else if (deviceChannel < map.size())
                from = map[deviceChannel];
            channelReached.push_back(from >= 0 && from < static_cast<std::int64_t>(clientChannels));
            reached = reached || channelReached.back();
        }
        usage.streamIsOn[s] = reached;
    }
    // Where the hardware layer keeps a port per channel, only the channels a client channel reaches (a
    // virtual device's lanes beyond the pairs in use carry nothing); told before the streams, so that a
    // stream switched on finds its channels known and the device's I/O is made once.
    const AudioObjectPropertyAddress channels{HALSelector::ioProcChannelUsage, HALScope::output, HALElement::main};
    if (HAL::hasProperty(device_, channels))
        HAL::setPropertyData(device_, channels, IOProcStreamUsage{proc, std::move(channelReached)});
    HAL::setPropertyData(device_, address, usage);
}

void AudioOutputUnit::destroyIO() {
    if (ioProc_ == 0) return;
    HAL::stopDevice(ioDevice_, ioProc_);
    HAL::destroyIOProcID(ioDevice_, ioProc_);
    ioProc_ = 0;
    ioDevice_ = kAudioObjectUnknown;
}

AUInternalRenderBlock AudioOutputUnit::internalRenderBlock() {
    // An output unit is driven by its device, not rendered by a host.
    return [](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount, std::int64_t, AudioBufferList*,
              const AURenderEvent*, const AURenderPullInputBlock*) { return AUStatus::noErr; };
}

}  // namespace fw
