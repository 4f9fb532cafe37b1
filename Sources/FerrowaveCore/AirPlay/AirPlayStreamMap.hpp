// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace fw {

/// Where the input of one packet lies: the tap position of its first frame and the input frames per
/// stream frame. Just after a jump of the map the packet also fades from where the stream would have
/// gone on.
struct AirPlayPacketPlan {
    double position = 0;
    double step = 1;
    /// Frames of the cross-fade before this packet, and its whole length; 0 when there is none.
    std::int64_t fadeDone = 0;
    std::int64_t fadeFrames = 0;
    double fadingPosition = 0;
    double fadingStep = 1;

    bool fades() const noexcept { return fadeDone < fadeFrames; }
    friend bool operator==(const AirPlayPacketPlan&, const AirPlayPacketPlan&) = default;
};

/// The time line every receiver of a patch streams: which tap position (a fraction of an input frame)
/// each stream frame plays. It is made of segments, each from a stream frame on at a position with a
/// step; a new segment is added for frames no receiver has reached yet, so all receivers read the same
/// positions for the same frame whenever they get to it. A segment that continues the one before
/// changes only the step (the ratio follows the engine's clock); one that jumps is cross-faded.
///
/// Thread: one at a time (the clock share's lock).
class AirPlayStreamMap {
public:
    /// Frames of the cross-fade after a jump: two packets.
    static constexpr std::int64_t fadeFrames = 704;

    bool isEmpty() const noexcept { return count_ == 0; }
    void clear() noexcept { count_ = 0; }
    /// Starts the map: stream frame `frame` plays `position`, and so on at `step`.
    void start(std::uint64_t frame, double position, double step) noexcept;
    /// From `frame` on (after every segment so far), at `step`; the position goes on from the segment
    /// before, moved by `jump` input frames. Nothing before start().
    void add(std::uint64_t frame, double step, double jump = 0) noexcept;

    /// The tap position that stream frame `frame` plays (before the first segment, as the first goes).
    double position(std::uint64_t frame) const noexcept;
    /// The step of the segment `frame` lies in.
    double step(std::uint64_t frame) const noexcept;
    AirPlayPacketPlan plan(std::uint64_t frame) const noexcept;

private:
    struct Segment {
        std::uint64_t from = 0;
        double position = 0;
        double step = 1;
        /// The position at `from` had the segment before gone on; equal to `position` unless it jumped.
        double before = 0;
        double stepBefore = 1;
    };
    /// The segment `frame` lies in (the first one for earlier frames).
    const Segment& segmentAt(std::uint64_t frame) const noexcept;
    const Segment& at(std::size_t index) const noexcept {
        return segments_[(first_ + index) % segments_.size()];
    }

    // The newest segments, oldest first from first_; older ones are dropped. A receiver is never more
    // than a second behind the others, far less than these cover.
    std::array<Segment, 32> segments_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

}  // namespace fw
