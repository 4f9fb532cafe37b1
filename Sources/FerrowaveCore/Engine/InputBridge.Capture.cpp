// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Engine/InputBridge.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Accelerate/VectorOps.hpp"
#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "FerrowaveCore/Engine/EchoBlockProcessor.hpp"

// The capture callback: one call per I/O cycle of the bridge's aggregate, on its I/O thread.

namespace fw {
namespace {

// One-pole coefficient per sample at 48 kHz for time constant `tau` seconds.
float coefficient(double tau) {
    return static_cast<float>(std::exp(-1.0 / (tau * 48000.0)));
}

const float kEnvAtk = coefficient(0.005);
const float kEnvRel = coefficient(0.120);
const float kDuckAtk = coefficient(0.020);
const float kDuckRel = coefficient(0.300);
const float kExtSmooth = coefficient(0.005);
const float kAgcAtk = coefficient(0.120);
const float kAgcRel = coefficient(1.5);
constexpr float kAgcGate = 0.03f;
constexpr float kAgcMinGain = 0.25f;
constexpr float kAgcMaxGain = 4.0f;

// Every sample is read through this: one that is not a number or infinite is heard as silence, as it
// would otherwise stay in the envelopes, the levelling and every later stage for good.
using VectorOps::finiteOrZero;

std::int64_t framesIn(const AudioBuffer& buffer) noexcept {
    return buffer.dataByteSize / (4u * std::max<std::uint32_t>(1, buffer.numberChannels));
}

// Thousandths of a dB of a power ratio; the previous value stays when the ratio is not finite.
void storeMilliDB(std::atomic<std::int64_t>& into, double ratio) noexcept {
    const double value = 10000.0 * std::log10(ratio);
    if (std::isfinite(value)) into.store(static_cast<std::int64_t>(value), std::memory_order_release);
}

/// Reads `count` frames of one source; a mono source is heard on both sides.
template <typename Stride>
void readFrames(const float* sample, Stride stride, bool stereo, float* left, float* right, std::uint32_t count) noexcept {
    if (stereo) {
        for (std::uint32_t k = 0; k < count; ++k) {
            left[k] = finiteOrZero(sample[k * stride]);
            right[k] = finiteOrZero(sample[k * stride + 1]);
        }
    } else {
        for (std::uint32_t k = 0; k < count; ++k) left[k] = right[k] = finiteOrZero(sample[k * stride]);
    }
}

/// Up to four sources whose envelopes (and sums of squares for the meters) one pass follows: each is a
/// step-by-step recurrence, and side by side they overlap instead of each waiting on its own last step.
constexpr int kEnvelopeLanes = 4;
struct Envelopes {
    const float* left[kEnvelopeLanes];
    const float* right[kEnvelopeLanes];
    float* envelope[kEnvelopeLanes];  // the level after each frame
    float level[kEnvelopeLanes];
    float sumLeft[kEnvelopeLanes];
    float sumRight[kEnvelopeLanes];
};

template <int Lanes>
void follow(Envelopes& group, std::uint32_t n) noexcept {
    float level[Lanes], sumLeft[Lanes], sumRight[Lanes];
    for (int j = 0; j < Lanes; ++j) {
        level[j] = group.level[j];
        sumLeft[j] = group.sumLeft[j];
        sumRight[j] = group.sumRight[j];
    }
    for (std::uint32_t k = 0; k < n; ++k)
        for (int j = 0; j < Lanes; ++j) {
            const float left = group.left[j][k], right = group.right[j][k];
            sumLeft[j] += left * left;
            sumRight[j] += right * right;
            const float peak = std::max(std::fabs(left), std::fabs(right));
            const float c = level[j] < peak ? kEnvAtk : kEnvRel;
            level[j] = level[j] * c + peak * (1 - c);
            group.envelope[j][k] = level[j];
        }
    for (int j = 0; j < Lanes; ++j) {
        group.level[j] = level[j];
        group.sumLeft[j] = sumLeft[j];
        group.sumRight[j] = sumRight[j];
    }
}

/// Whether all `n` samples are zero (of either sign). Vectorises: it runs over every source's slice.
bool isZero(const float* samples, std::uint32_t n) noexcept {
    std::uint32_t bits = 0;
    for (std::uint32_t k = 0; k < n; ++k) bits |= std::bit_cast<std::uint32_t>(samples[k]);
    return (bits & 0x7fffffffu) == 0;
}

// One step of the per-callback power smoothing; a power made non-finite by bad input starts over.
float smoothPower(float previous, double power, std::int64_t frames) noexcept {
    const auto next = static_cast<float>(0.99 * previous + 0.01 * power / static_cast<double>(frames));
    return std::isfinite(next) ? next : 0.0f;
}

}  // namespace

void InputBridge::capture(const AudioBufferList& input) noexcept {
    captureCalls_.fetch_add(1, std::memory_order_relaxed);
    const auto total = static_cast<std::int64_t>(input.numberBuffers);
    captureLastTotal_.store(total, std::memory_order_release);
    if (total == 0 || sourceCount_ == 0) return;

    // Settings that are being changed right now arrive at the next callback.
    std::size_t length = 0;
    gains_.refresh(gainScratch_, length);
    // Gains set before the first callback apply at once: nothing has been heard yet.
    for (std::size_t k = 0; k < gainsApplying_.size(); ++k)
        if (gainsApplied_)
            gainsApplying_[k].setTarget(gainScratch_[k]);
        else
            gainsApplying_[k].reset(gainScratch_[k]);
    gainsApplied_ = true;
    ducks_.refresh(duckScratch_, length);
    for (int i = 0; i < sourceCount_; ++i) extTarget_[i] = duckBus_.minGain(duckScratch_[i].externalMask);
    agc_.refresh(agcScratch_, length);

    // Buffer map: a device source reads its first stream; taps are counted from the end of the list,
    // because the clock's streams sit between the devices and the taps.
    const int deviceSources = static_cast<int>(deviceBufferRanges_.size());
    for (int i = 0; i < sourceCount_; ++i) bufferIndexScratch_[i] = -1;
    for (int j = 0; j < deviceSources; ++j)
        if (const auto& range = deviceBufferRanges_[j]; range && range->first < total)
            bufferIndexScratch_[j] = range->first;
    for (int k = 0; k < tapCount_; ++k) {
        const std::int64_t index = total - tapCount_ - refTapCount_ + k;
        if (index >= 0 && index < total) bufferIndexScratch_[deviceSources + k] = static_cast<int>(index);
    }

    std::int64_t frames = 0;
    for (int i = 0; i < sourceCount_; ++i) {
        SourceInput& in = inputScratch_[i];
        in = SourceInput{};
        if (bufferIndexScratch_[i] < 0) continue;
        const AudioBuffer& buffer = input.buffers[bufferIndexScratch_[i]];
        in.hasBuffer = true;
        in.data = static_cast<const float*>(buffer.data);
        in.stride = std::max<std::uint32_t>(1, buffer.numberChannels);
        in.stereo = buffer.numberChannels >= 2;
        in.frames = framesIn(buffer);
        frames = std::max(frames, in.frames);
    }
    captureLastFrames_.store(frames, std::memory_order_release);
    if (frames < 1) return;

    const int echoSource =
        (echoProcessor_ && echoReference_ && frames <= echoCapacity) ? runEchoPath(input, frames) : -1;

    std::fill(sumSquaresScratch_.begin(), sumSquaresScratch_.end(), 0.0f);
    BusRings& rings = *rings_;
    const std::int64_t w0 = rings.writeIndex.load(std::memory_order_acquire);
    // A slice at a time, so that what one slice works on stays in the cache whatever the block size.
    for (std::int64_t done = 0; done < frames; done += captureSlice) {
        const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(captureSlice, frames - done));
        readSlice(done, n, echoSource);
        mixSlice(n);
        const std::size_t slot = BusRings::slotOf(w0 + done);
        const std::size_t first = std::min<std::size_t>(n, static_cast<std::size_t>(ringFrames) - slot);
        for (int b = 0; b < busCount_; ++b) {
            const float* mixed[2] = {sliceBus(b, 0), sliceBus(b, 1)};
            float* ring[2] = {rings.leftOf(b), rings.rightOf(b)};
            for (int side = 0; side < 2; ++side) {
                std::memcpy(ring[side] + slot, mixed[side], first * sizeof(float));
                std::memcpy(ring[side], mixed[side] + first, (n - first) * sizeof(float));
            }
            if (!isZero(mixed[0], n) || !isZero(mixed[1], n))
                rings.soundEnds[b].store(w0 + done + n, std::memory_order_relaxed);
        }
    }

    // The reader bounds its backlog by the largest block; store it before the release below publishes it.
    if (frames > rings.largestWrite.load(std::memory_order_relaxed))
        rings.largestWrite.store(frames, std::memory_order_relaxed);
    rings.lastWrite.store(frames, std::memory_order_relaxed);
    rings.writeIndex.store(w0 + frames, std::memory_order_release);

    for (std::size_t k = 0; k < meterScratch_.size(); ++k)
        meterScratch_[k] = std::sqrt(sumSquaresScratch_[k] / static_cast<float>(frames));
    sourceMeter_.update(meterScratch_);
}

void InputBridge::readSlice(std::int64_t start, std::uint32_t n, int echoSource) noexcept {
    // Every source's samples, then their envelopes, before any gain: the envelopes drive the ducking.
    for (int i = 0; i < sourceCount_; ++i) {
        float* left = sliceSource(i, 0);
        float* right = sliceSource(i, 1);
        const SourceInput& in = inputScratch_[i];
        std::uint32_t filled = 0;
        if (i == echoSource) {
            for (; filled < n; ++filled) left[filled] = right[filled] = finiteOrZero(echoMic_[start + filled]);
        } else if (in.data && in.frames > start) {
            filled = static_cast<std::uint32_t>(std::min<std::int64_t>(n, in.frames - start));
            const float* sample = in.data + start * in.stride;
            // The usual strides as constants, so that the compiler can read them in vector registers.
            if (in.stride == 2)
                readFrames(sample, std::integral_constant<std::uint32_t, 2>{}, in.stereo, left, right, filled);
            else if (in.stride == 1)
                readFrames(sample, std::integral_constant<std::uint32_t, 1>{}, in.stereo, left, right, filled);
            else
                readFrames(sample, in.stride, in.stereo, left, right, filled);
        }
        std::fill(left + filled, left + n, 0.0f);
        std::fill(right + filled, right + n, 0.0f);
    }
    for (int first = 0; first < sourceCount_; first += kEnvelopeLanes) {
        const int lanes = std::min(kEnvelopeLanes, sourceCount_ - first);
        // Sources that are silent and whose envelopes have died away stay so: the step-by-step pass
        // would only write zeros.
        bool settled = true;
        for (int j = 0; j < lanes && settled; ++j)
            settled = controlEnv_[first + j] == 0.0f && isZero(sliceSource(first + j, 0), n) &&
                      isZero(sliceSource(first + j, 1), n);
        if (settled) {
            for (int j = 0; j < lanes; ++j) std::fill_n(sliceSource(first + j, 2), n, 0.0f);
            continue;
        }
        Envelopes group;
        for (int j = 0; j < lanes; ++j) {
            const int i = first + j;
            group.left[j] = sliceSource(i, 0);
            group.right[j] = sliceSource(i, 1);
            group.envelope[j] = sliceSource(i, 2);
            group.level[j] = controlEnv_[i];
            group.sumLeft[j] = sumSquaresScratch_[2 * i];
            group.sumRight[j] = sumSquaresScratch_[2 * i + 1];
        }
        switch (lanes) {
            case 4: follow<4>(group, n); break;
            case 3: follow<3>(group, n); break;
            case 2: follow<2>(group, n); break;
            default: follow<1>(group, n); break;
        }
        for (int j = 0; j < lanes; ++j) {
            const int i = first + j;
            controlEnv_[i] = group.level[j];
            sumSquaresScratch_[2 * i] = group.sumLeft[j];
            sumSquaresScratch_[2 * i + 1] = group.sumRight[j];
        }
    }
}

void InputBridge::mixSlice(std::uint32_t n) noexcept {
    for (int b = 0; b < busCount_; ++b) {
        std::fill_n(sliceBus(b, 0), n, 0.0f);
        std::fill_n(sliceBus(b, 1), n, 0.0f);
    }
    // Source by source, in source order, so every frame of a bus sums its sources as before.
    for (int i = 0; i < sourceCount_; ++i) {
        if (!inputScratch_[i].hasBuffer) continue;
        const float* left = sliceSource(i, 0);
        const float* right = sliceSource(i, 1);
        const float* ownEnvelope = sliceSource(i, 2);
        float* busLeft = sliceBus(busBySource_[i], 0);
        float* busRight = sliceBus(busBySource_[i], 1);
        SmoothedValue& gainLeft = gainsApplying_[2 * i];
        SmoothedValue& gainRight = gainsApplying_[2 * i + 1];
        const DuckSetting& duck = duckScratch_[i];
        const float* controlEnvelope = duck.control >= 0 && duck.control < sourceCount_ && duck.floor < 1
                                           ? sliceSource(duck.control, 2)
                                           : nullptr;
        const bool levelling = agcScratch_[i].enabled;
        const float agcTarget = agcScratch_[i].target;
        const float extTarget = extTarget_[i];
        float duckGain = duckGain_[i], agcGain = agcGain_[i], extGain = extGain_[i];

        auto duckStep = [](float gain, float target) {
            const float dc = target < gain ? kDuckAtk : kDuckRel;
            return gain * dc + target * (1 - dc);
        };
        auto agcRelease = [](float gain) { return gain * kAgcRel + (1 - kAgcRel); };
        auto extStep = [extTarget](float gain) { return kExtSmooth * gain + (1 - kExtSmooth) * extTarget; };

        // Settled: every per-frame gain would come out as it stands, so the slice is one product per side.
        if (gainLeft.isSettled() && gainRight.isSettled() && !controlEnvelope && duckStep(duckGain, 1.0f) == duckGain &&
            !levelling && agcRelease(agcGain) == agcGain && extStep(extGain) == extGain) {
            const float g = duckGain * agcGain * extGain;
            const float gl = gainLeft.value() * g;
            const float gr = gainRight.value() * g;
            for (std::uint32_t k = 0; k < n; ++k) busLeft[k] += gl * left[k];
            for (std::uint32_t k = 0; k < n; ++k) busRight[k] += gr * right[k];
            continue;
        }
        for (std::uint32_t k = 0; k < n; ++k) {
            const float gL = gainLeft.next();
            const float gR = gainRight.next();
            float target = 1;
            if (controlEnvelope) target = duck.threshold <= controlEnvelope[k] ? duck.floor : 1.0f;
            duckGain = duckStep(duckGain, target);
            if (levelling) {
                const float envelope = ownEnvelope[k];
                if (envelope > kAgcGate) {
                    const float wanted = std::clamp(agcTarget / envelope, kAgcMinGain, kAgcMaxGain);
                    const float ac = wanted < agcGain ? kAgcAtk : kAgcRel;
                    agcGain = agcGain * ac + wanted * (1 - ac);
                }
            } else {
                agcGain = agcRelease(agcGain);
            }
            extGain = extStep(extGain);
            const float g = duckGain * agcGain * extGain;
            busLeft[k] += gL * g * left[k];
            busRight[k] += gR * g * right[k];
        }
        duckGain_[i] = duckGain;
        agcGain_[i] = agcGain;
        extGain_[i] = extGain;
    }
}

int InputBridge::runEchoPath(const AudioBufferList& input, std::int64_t frames) noexcept {
    const int m = echoReference_->source;
    const int micIndex = bufferIndexScratch_[m];
    if (micIndex < 0) return -1;
    const AudioBuffer& micBuffer = input.buffers[micIndex];
    if (!micBuffer.data) return -1;

    // Microphone mix-down: a stereo microphone contributes the channels whose gains are open.
    const auto* mic = static_cast<const float*>(micBuffer.data);
    const std::uint32_t stride = std::max<std::uint32_t>(1, micBuffer.numberChannels);
    const std::int64_t micFrames = framesIn(micBuffer);
    const std::int64_t taken = std::min(micFrames, frames);
    double powerIn = 0;
    if (micBuffer.numberChannels < 2) {
        for (std::int64_t f = 0; f < taken; ++f) echoMic_[f] = finiteOrZero(mic[f * stride]);
    } else {
        const bool useLeft = gainScratch_[2 * m] != 0;
        const bool useRight = gainScratch_[2 * m + 1] != 0;
        const float factor = useLeft && useRight ? 0.5f : 1.0f;
        for (std::int64_t f = 0; f < taken; ++f) {
            const float left = useLeft ? finiteOrZero(mic[f * stride]) : 0.0f;
            const float right = useRight ? finiteOrZero(mic[f * stride + 1]) : 0.0f;
            echoMic_[f] = factor * (left + right);
        }
    }
    for (std::int64_t f = 0; f < taken; ++f) powerIn += static_cast<double>(echoMic_[f]) * echoMic_[f];
    if (micFrames < frames) std::fill(echoMic_.begin() + taken, echoMic_.begin() + frames, 0.0f);

    // Reference: the last buffer, when it lies beyond the devices and past the microphone.
    const std::int64_t last = static_cast<std::int64_t>(input.numberBuffers) - 1;
    const AudioBuffer& refBuffer = input.buffers[last];
    const bool hasReference = micIndex < last && last >= deviceBufferCount_ && refBuffer.data;
    double powerRef = 0;
    if (hasReference) {
        const auto* ref = static_cast<const float*>(refBuffer.data);
        const std::uint32_t refStride = std::max<std::uint32_t>(1, refBuffer.numberChannels);
        const std::int64_t refFrames = std::min(framesIn(refBuffer), frames);
        const bool stereo = refBuffer.numberChannels >= 2;
        for (std::int64_t f = 0; f < refFrames; ++f) {
            const float left = finiteOrZero(ref[f * refStride]);
            const float right = stereo ? finiteOrZero(ref[f * refStride + 1]) : left;
            echoRefL_[f] = left;
            echoRefR_[f] = right;
            powerRef += (static_cast<double>(left) * left + static_cast<double>(right) * right) / 2;
        }
        std::fill(echoRefL_.begin() + refFrames, echoRefL_.begin() + frames, 0.0f);
        std::fill(echoRefR_.begin() + refFrames, echoRefR_.begin() + frames, 0.0f);
    }

    if (!echoProcessor_->process(echoMic_.data(), hasReference ? echoRefL_.data() : nullptr,
                                 hasReference ? echoRefR_.data() : nullptr, static_cast<int>(frames)))
        return -1;

    double powerOut = 0;
    for (std::int64_t f = 0; f < frames; ++f) powerOut += static_cast<double>(echoMic_[f]) * echoMic_[f];

    echoPowerIn_ = smoothPower(echoPowerIn_, powerIn, frames);
    echoPowerOut_ = smoothPower(echoPowerOut_, powerOut, frames);
    echoPowerRef_ = smoothPower(echoPowerRef_, powerRef, frames);

    echoBlocks_.fetch_add(1, std::memory_order_relaxed);
    storeMilliDB(echoStatsMilliDB_,
                 std::max<double>(echoPowerIn_, 1e-20) / std::max<double>(echoPowerOut_, 1e-20));
    storeMilliDB(echoRefMilliDB_, std::max<double>(echoPowerRef_, 1e-20));
    return m;
}

}  // namespace fw
