// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "FerrowaveCore/AirPlay/RAOPAudio.hpp"

namespace fw {

class PCMBuffer;
class SampleRateConverter;

/// The audio of one AirPlay receiver: the engine's output tap pushes every rendered buffer; while
/// capturing, the chosen stereo pair is kept in a ring of about `capacitySeconds` at 48 kHz (the oldest
/// frames overwritten when it is full), and the receiver's queue pulls 352-frame packets of 16-bit
/// samples at 44.1 kHz out of it through a resampler whose state lasts across captures.
///
/// The tap and the receiver's queue meet only in atomics: the tap never waits for the queue.
class AirPlayPacketSource {
public:
    struct Stats {
        /// Frames offered by push, stored or not.
        std::uint64_t framesPushed = 0;
        /// Packets made, less those thrown away by discard.
        std::int64_t packetsPulled = 0;
        /// Pulls that found fewer frames than asked for, and packets made without input.
        std::int64_t underruns = 0;
        /// Frames overwritten because the ring was full.
        std::uint64_t framesDropped = 0;
        friend bool operator==(const Stats&, const Stats&) = default;
    };
    using Packet = std::array<std::int16_t, static_cast<std::size_t>(RAOPAudio::samplesPerPacket)>;

    /// `channelOffset`: the pair's left channel in the pushed buffers. Allocates the ring.
    AirPlayPacketSource(std::int64_t channelOffset, double capacitySeconds);
    ~AirPlayPacketSource();
    AirPlayPacketSource(const AirPlayPacketSource&) = delete;
    AirPlayPacketSource& operator=(const AirPlayPacketSource&) = delete;

    /// Stores channels offset and offset + 1 (each limited to the buffer's last channel) while
    /// capturing; returns the largest absolute sample of the pair. The first buffer ever pushed fixes
    /// the input rate.
    /// Thread: the engine's tap (real time). Must not: allocate, log, throw, wait.
    float push(const PCMBuffer& buffer) noexcept;

    /// The next 352 frames at 44.1 kHz, interleaved; silence where the ring runs short or before the
    /// first push. A capture begins, and goes on after running short, with a fade of 10 ms rather than a
    /// click. Makes the resampler on its first call and allocates nothing after.
    /// Thread: the receiver's queue.
    Packet nextPacket();
    /// The ring holds enough input for nextPacket() to make a whole packet without silence.
    /// Thread: the receiver's queue.
    bool packetReady() const noexcept;
    /// Input frames packetReady() asks for: the most the resampler may pull for one packet. 0 before
    /// the first push.
    std::int64_t readyFrames() const noexcept;
    /// Throws away `outputFrames` frames of converted audio, in whole packets, while input is stored.
    /// Thread: the receiver's queue.
    void discard(std::int64_t outputFrames);
    /// Empties the ring and stores what is pushed from now on / stops storing. The resampler is kept.
    /// Thread: the receiver's queue.
    void beginCapture() noexcept;
    void endCapture() noexcept;

    /// Thread: any.
    Stats stats() const noexcept;
    std::int64_t bufferedFrames() const noexcept;
    std::optional<double> inputSampleRate() const noexcept;
    std::int64_t channelOffset() const noexcept { return channelOffset_; }

private:
    /// The resampler, once the input rate is known; nothing when it cannot be made.
    void makeConverter();
    /// One packet through the resampler, primed or not.
    Packet convertPacket();
    /// Fills `frames` frames of `left` and `right` from the ring, silence for what is missing.
    void pop(std::uint32_t frames, float* left, float* right) noexcept;

    const std::int64_t channelOffset_;
    /// Interleaved left, right; every slot an atomic so that an overwrite racing a read is no data race.
    const std::int64_t capacity_;  // samples
    std::unique_ptr<std::atomic<float>[]> ring_;
    /// Samples ever written and ever consumed: positions in an endless stream, the ring holding
    /// [read_, written_). The tap publishes written_; a full ring is made room in by moving read_ on,
    /// which the receiver's queue finds when its own move of read_ fails.
    std::atomic<std::int64_t> written_{0};
    std::atomic<std::int64_t> read_{0};
    std::atomic<bool> capturing_{false};
    std::atomic<double> inputRate_{0};

    std::atomic<std::uint64_t> framesPushed_{0};
    std::atomic<std::uint64_t> framesDropped_{0};
    std::atomic<std::int64_t> packetsPulled_{0};
    std::atomic<std::int64_t> underruns_{0};

    // The receiver's queue alone:
    std::unique_ptr<SampleRateConverter> converter_;
    bool converterFailed_ = false;
    /// Frames of the fade that begins a capture, or follows a shortage, still to go.
    std::int64_t fadeInRemaining_ = 0;
    std::array<float, RAOPAudio::framesPerPacket> convertedLeft_{};
    std::array<float, RAOPAudio::framesPerPacket> convertedRight_{};
};

}  // namespace fw
