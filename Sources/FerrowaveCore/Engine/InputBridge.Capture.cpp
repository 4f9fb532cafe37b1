// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Engine/InputBridge.hpp"

#include <cmath>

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

    for (std::int64_t f = 0; f < frames; ++f) {
        std::fill(busMixL_.begin(), busMixL_.end(), 0.0f);
        std::fill(busMixR_.begin(), busMixR_.end(), 0.0f);

        // Every source's sample and envelope, before any gain: the envelopes drive the ducking below.
        for (int i = 0; i < sourceCount_; ++i) {
            const SourceInput& in = inputScratch_[i];
            float left = 0, right = 0;
            if (i == echoSource) {
                left = right = finiteOrZero(echoMic_[static_cast<std::size_t>(f)]);
            } else if (in.data && f < in.frames) {
                const float* sample = in.data + f * in.stride;
                left = finiteOrZero(sample[0]);
                right = in.stereo ? finiteOrZero(sample[1]) : left;
            }
            frameL_[i] = left;
            frameR_[i] = right;
            sumSquaresScratch_[2 * i] += left * left;
            sumSquaresScratch_[2 * i + 1] += right * right;
            const float peak = std::max(std::fabs(left), std::fabs(right));
            const float c = controlEnv_[i] < peak ? kEnvAtk : kEnvRel;
            controlEnv_[i] = controlEnv_[i] * c + peak * (1 - c);
        }

        for (int i = 0; i < sourceCount_; ++i) {
            if (!inputScratch_[i].hasBuffer) continue;
            const float gL = gainsApplying_[2 * i].next();
            const float gR = gainsApplying_[2 * i + 1].next();

            const DuckSetting& duck = duckScratch_[i];
            float target = 1;
            if (duck.control >= 0 && duck.control < sourceCount_ && duck.floor < 1)
                target = duck.threshold <= controlEnv_[duck.control] ? duck.floor : 1.0f;
            const float dc = target < duckGain_[i] ? kDuckAtk : kDuckRel;
            duckGain_[i] = duckGain_[i] * dc + target * (1 - dc);

            if (agcScratch_[i].enabled) {
                const float envelope = controlEnv_[i];
                if (envelope > kAgcGate) {
                    const float wanted =
                        std::clamp(agcScratch_[i].target / envelope, kAgcMinGain, kAgcMaxGain);
                    const float ac = wanted < agcGain_[i] ? kAgcAtk : kAgcRel;
                    agcGain_[i] = agcGain_[i] * ac + wanted * (1 - ac);
                }
            } else {
                agcGain_[i] = agcGain_[i] * kAgcRel + (1 - kAgcRel);
            }

            extGain_[i] = kExtSmooth * extGain_[i] + (1 - kExtSmooth) * extTarget_[i];

            const float g = duckGain_[i] * agcGain_[i] * extGain_[i];
            const int b = busBySource_[i];
            busMixL_[b] += gL * g * frameL_[i];
            busMixR_[b] += gR * g * frameR_[i];
        }

        const std::size_t p = BusRings::slotOf(w0 + f);
        for (int b = 0; b < busCount_; ++b) {
            rings.leftOf(b)[p] = busMixL_[b];
            rings.rightOf(b)[p] = busMixR_[b];
        }
    }

    // The reader bounds its backlog by the largest block; store it before the release below publishes it.
    if (frames > rings.largestWrite.load(std::memory_order_relaxed))
        rings.largestWrite.store(frames, std::memory_order_relaxed);
    rings.writeIndex.store(w0 + frames, std::memory_order_release);

    for (std::size_t k = 0; k < meterScratch_.size(); ++k)
        meterScratch_[k] = std::sqrt(sumSquaresScratch_[k] / static_cast<float>(frames));
    sourceMeter_.update(meterScratch_);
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
