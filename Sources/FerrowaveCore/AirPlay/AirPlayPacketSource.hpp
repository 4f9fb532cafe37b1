// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "FerrowaveCore/AirPlay/AirPlayResampler.hpp"
#include "FerrowaveCore/AirPlay/AirPlayStreamMap.hpp"
#include "FerrowaveCore/AirPlay/RAOPAudio.hpp"

namespace fw {

class PCMBuffer;

/// The audio of one AirPlay receiver: the engine's output tap pushes every rendered buffer; while
/// capturing, the chosen stereo pair is kept in a ring of about `capacitySeconds` at 48 kHz (the oldest
/// frames overwritten when it is full), under the tap's numbering of its frames. The receiver's queue
/// makes 352-frame packets of 16-bit samples at 44.1 kHz from the positions a plan names, so that every
/// receiver of a patch plays the same audio in the same frame; or, on its own, at the nominal ratio
/// from where the capture began (nextPacket()).
///
/// A capture begins with a fade of 10 ms. A packet whose audio has not all come goes out faded and
/// padded with silence, and the audio after it fades in again; the join of two engines' audio fades
/// out and in over 3 ms: nothing clicks.
///
/// The tap and the receiver's queue meet only in atomics: the tap never waits for the queue.
class AirPlayPacketSource {
public:
    struct Stats {
        /// Frames offered by push, stored or not.
        std::uint64_t framesPushed = 0;
        /// Packets made, less those thrown away by discard.
        std::int64_t packetsPulled = 0;
        /// Packets made short of input (padded with silence), and packets made without input.
        std::int64_t underruns = 0;
        /// Frames overwritten before they were read because the ring was full.
        std::uint64_t framesDropped = 0;
        friend bool operator==(const Stats&, const Stats&) = default;
    };
    using Packet = std::array<std::int16_t, static_cast<std::size_t>(RAOPAudio::samplesPerPacket)>;

    /// `channelOffset`: the pair's left channel in the pushed buffers. Allocates the ring.
    AirPlayPacketSource(std::int64_t channelOffset, double capacitySeconds);
    ~AirPlayPacketSource();
    AirPlayPacketSource(const AirPlayPacketSource&) = delete;
    AirPlayPacketSource& operator=(const AirPlayPacketSource&) = delete;

    /// Stores channels offset and offset + 1 (each limited to the buffer's last channel) of the buffer's
    /// frames from `firstFrame` on as the tap's frames from `position` on, while capturing; returns the
    /// largest absolute sample of the pair in them. The first buffer ever pushed fixes the input rate. A
    /// buffer that does not follow the one before begins the capture anew.
    /// Thread: the engine's tap (real time). Must not: allocate, log, throw, wait.
    float push(const PCMBuffer& buffer, std::int64_t position, std::uint32_t firstFrame = 0) noexcept;
    /// The same, at the position where the buffer before ended.
    float push(const PCMBuffer& buffer) noexcept;

    /// The packet `plan` describes; where its input has not all come, faded and padded with silence.
    /// Makes the resampler on its first call and allocates nothing after.
    /// Thread: the receiver's queue.
    Packet packet(const AirPlayPacketPlan& plan);
    /// Whether every input frame `plan` reads is stored. Thread: the receiver's queue.
    bool holds(const AirPlayPacketPlan& plan);
    /// The last input position the latest packet played from stored audio; nothing before one did.
    std::optional<double> lastPlayed() const noexcept { return lastPlayed_; }

    /// The next 352 frames at the nominal ratio, from where the capture began; silence where the ring
    /// runs short or before the first push. Thread: the receiver's queue.
    Packet nextPacket();
    /// The ring holds the input of the next nextPacket(). Thread: the receiver's queue.
    bool packetReady();
    /// Throws away `outputFrames` frames at the nominal ratio, in whole packets, while input is stored.
    /// Thread: the receiver's queue.
    void discard(std::int64_t outputFrames);

    /// Empties the ring and stores from the next buffer on / stops storing. Thread: the receiver's queue.
    void beginCapture() noexcept;
    void endCapture() noexcept;
    /// The next buffer follows a gap in the tap's audio (the patch's next engine took over): the audio
    /// on either side of the join fades out and in instead of clicking. Thread: any.
    void markSplice() noexcept;

    /// Thread: any.
    Stats stats() const noexcept;
    /// Frames stored that no packet has read yet.
    std::int64_t bufferedFrames() const noexcept;
    std::optional<double> inputSampleRate() const noexcept;
    std::int64_t channelOffset() const noexcept { return channelOffset_; }

private:
    /// The stored positions: [from, to); empty when not capturing.
    struct Held {
        std::int64_t from = 0;
        std::int64_t to = 0;
    };
    Held held() const noexcept;
    /// Copies frames [first, first + count) of the ring into `left` and `right`, silence for what is
    /// not stored; returns the positions that were.
    Held copy(std::int64_t first, std::int64_t count, float* left, float* right) const noexcept;
    /// The positions `plan` reads: from the first frame's reach to the last one's.
    std::pair<std::int64_t, std::int64_t> span(double position, double step,
                                               std::int64_t frames) const noexcept;
    /// Makes the resampler once the input rate is known; false before.
    bool prepare();
    AirPlayPacketPlan nominalPlan() const noexcept;
    void count(std::int64_t pulled, std::int64_t underruns) noexcept;

    const std::int64_t channelOffset_;
    const std::int64_t capacity_;  // frames
    /// Interleaved left, right; every slot an atomic so that an overwrite racing a read is no data race.
    std::unique_ptr<std::atomic<float>[]> ring_;
    /// One past the newest frame pushed, and the first frame of the capture (kIdle when not capturing,
    /// kPending until the next push begins it). While a push writes, writing_ is already where it ends.
    std::atomic<std::int64_t> written_{0};
    std::atomic<std::int64_t> writing_{0};
    std::atomic<std::int64_t> captureFrom_;
    std::atomic<bool> spliceRequested_{false};
    /// How far the latest packet read, for bufferedFrames().
    std::atomic<std::int64_t> readTo_;
    std::atomic<double> inputRate_{0};

    std::atomic<std::uint64_t> framesPushed_{0};
    std::atomic<std::uint64_t> framesDropped_{0};
    std::atomic<std::int64_t> packetsPulled_{0};
    std::atomic<std::int64_t> underruns_{0};

    // The receiver's queue alone:
    std::optional<AirPlayResampler> resampler_;
    std::vector<float> scratch_;  // four windows: left, right of the stream and of the one fading out
    std::int64_t window_ = 0;     // frames of each
    std::optional<double> lastPlayed_;
    /// The last frame of the latest packet.
    std::array<float, 2> lastFrame_{};
    /// Frames of the fade-in after a packet that ran short, done so far (kFadeDone: none pending).
    std::int64_t resumeFade_;
    /// The nominal reading: its position, and the capture it belongs to.
    double cursor_ = 0;
    std::int64_t cursorCapture_;
};

}  // namespace fw
