// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Foundation/UnfairLock.hpp"

namespace fw {

class PCMBuffer;

/// Keeps one stereo pair of the engine's output for an AirPlay receiver: the output tap pushes every
/// rendered buffer; while capturing, the pair is stored in a ring. Also reports each buffer's peak.
class AirPlayPacketSource {
public:
    struct Stats {
        std::uint64_t framesPushed = 0;
        std::int64_t packetsPulled = 0;
        std::int64_t underruns = 0;
        std::uint64_t framesDropped = 0;
        friend bool operator==(const Stats&, const Stats&) = default;
    };

    /// `channelOffset`: the pair's left channel in the pushed buffers; the ring holds `capacitySeconds`
    /// of 48 kHz stereo.
    AirPlayPacketSource(std::int64_t channelOffset, double capacitySeconds);

    /// Stores channels offset and offset + 1 (each limited to the buffer's last channel) while
    /// capturing, overwriting the oldest frames when full; returns the largest absolute sample of the
    /// pair. Thread: the engine's tap thread.
    float push(const PCMBuffer& buffer);

    /// Thread: the receiver's thread.
    void beginCapture();
    void endCapture();

    /// Thread: any.
    Stats stats() const;
    std::int64_t bufferedFrames() const;
    std::optional<double> inputSampleRate() const;
    std::int64_t channelOffset() const noexcept { return channelOffset_; }

private:
    const std::int64_t channelOffset_;
    mutable UnfairLock lock_;
    // Guarded by lock_:
    std::vector<float> ring_;  // interleaved left, right
    std::int64_t head_ = 0;
    std::int64_t count_ = 0;
    bool capturing_ = false;
    std::optional<double> inputSampleRate_;
    Stats stats_;
};

}  // namespace fw
