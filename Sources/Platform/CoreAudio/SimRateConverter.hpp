// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <vector>

struct soxr;

namespace fw {

/// Resamples one stream between a sub-device and an aggregate running at another rate, as the audio
/// system does: interleaved float frames through libsoxr, one aggregate cycle of `frames` frames at a
/// time.
///
/// The resampler holds samples back in blocks, so a converter runs a fixed `latency()` behind: one that
/// reads a sub-device never reads beyond the cycle it converts, and one that writes to a sub-device
/// has always written at least as far ahead as an unconverted stream would be. Each is anchored at
/// the first cycle it converts and from then on reads or writes the sub-device without gaps.
///
/// Everything is allocated, and the resampler run in, at construction; pull() and push() allocate
/// nothing. Thread: whoever runs the aggregate's cycles, one at a time.
class SimRateConverter {
public:
    enum class Direction {
        fromSubDevice,  // pull(): sub-device frames in, aggregate frames out
        toSubDevice,    // push(): aggregate frames in, sub-device frames out
    };

    /// Throws std::runtime_error when the resampler cannot be made.
    SimRateConverter(Direction direction, double fromRate, double toRate, std::uint32_t channels,
                     std::uint32_t frames);
    ~SimRateConverter();
    SimRateConverter(const SimRateConverter&) = delete;
    SimRateConverter& operator=(const SimRateConverter&) = delete;

    bool converts(Direction direction, double fromRate, double toRate, std::uint32_t channels,
                  std::uint32_t frames) const noexcept;

    /// Fills one cycle of output frames at `out`. `read(position, count, data)` fills `count` source
    /// frames from `position` on; the first call reads from `sourcePosition` minus the latency, every
    /// later one on from where the previous stopped.
    template <typename Read>
    void pull(std::int64_t sourcePosition, float* out, Read&& read) noexcept {
        if (!anchored_) anchor(sourcePosition);
        std::uint32_t produced = 0;
        // Bounded: every round hands out converted frames, converts what was read, or reads.
        for (int round = 0; produced < frames_ && round < 256; ++round) {
            if (converted_ > 0) {
                produced += handOut(out + static_cast<std::size_t>(produced) * channels_, frames_ - produced);
                continue;
            }
            if (available_ == 0) {
                read(cursor_, chunk_, input_.data());
                cursor_ += chunk_;
                offset_ = 0;
                available_ = chunk_;
            }
            convertRead();
        }
        silence(out, produced);
    }

    /// Converts one cycle of frames at `in` and hands what comes out to `write(position, count, data)`;
    /// the first call writes from `targetPosition` plus the latency on, every later one on from where
    /// the previous stopped.
    template <typename Write>
    void push(std::int64_t targetPosition, const float* in, Write&& write) noexcept {
        if (!anchored_) anchor(targetPosition);
        std::uint32_t consumed = 0;
        for (int round = 0; consumed < frames_ && round < 64; ++round) {
            const std::uint32_t made =
                feed(in + static_cast<std::size_t>(consumed) * channels_, frames_ - consumed, consumed);
            if (made > 0) write(cursor_, made, static_cast<const float*>(output_.data()));
            cursor_ += made;
        }
    }

    /// How far the converted stream runs behind: in sub-device frames.
    std::int64_t latency() const noexcept { return latency_; }

private:
    void runIn();
    void anchor(std::int64_t position) noexcept;
    /// Converts what was read into output_.
    void convertRead() noexcept;
    /// Copies up to `wanted` converted frames to `out`; returns how many.
    std::uint32_t handOut(float* out, std::uint32_t wanted) noexcept;
    /// Converts up to `count` frames of `in` into output_, adding the frames taken to `consumed`;
    /// returns the frames made.
    std::uint32_t feed(const float* in, std::uint32_t count, std::uint32_t& consumed) noexcept;
    void silence(float* out, std::uint32_t from) noexcept;
    /// What the converter holds: source frames read but not handed out (pull), or target frames not
    /// handed out (push).
    double held() const noexcept;

    Direction direction_;
    double fromRate_;
    double toRate_;
    std::uint32_t channels_;
    std::uint32_t frames_;
    std::uint32_t chunk_ = 0;  // source frames read at a time
    soxr* soxr_ = nullptr;
    std::vector<float> input_;     // chunk_ frames read
    std::vector<float> output_;    // what one conversion can make
    std::uint32_t offset_ = 0;     // into input_
    std::uint32_t available_ = 0;  // read, not converted yet
    std::uint32_t convertedOffset_ = 0;
    std::uint32_t converted_ = 0;  // converted, not handed out yet
    std::int64_t cursor_ = 0;
    std::int64_t latency_ = 0;
    bool anchored_ = false;
};

}  // namespace fw
