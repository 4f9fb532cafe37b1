// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/AirPlayStreamMap.hpp"

namespace fw {

// Keeps the patch's time line as a ring of straight-line segments: start() lays the first, add()
// appends one, and lookups walk back from the newest. plan() joins position, step and any running
// cross-fade for a packet. add() ignores a frame that is not after the last segment's start, so
// segments stay in order.
void AirPlayStreamMap::start(std::uint64_t frame, double position, double step) noexcept {
    first_ = 0;
    count_ = 1;
    segments_[0] = {frame, position, step, position, step};
}

void AirPlayStreamMap::add(std::uint64_t frame, double step, double jump) noexcept {
    if (count_ == 0) return;
    const Segment& last = at(count_ - 1);
    if (frame <= last.from) return;
    const double continued = last.position + static_cast<double>(frame - last.from) * last.step;
    const Segment next{frame, continued + jump, step, continued, last.step};
    // When the ring is full the oldest segment is dropped, and earlier frames are then read
    // backwards from the new oldest.
    if (count_ == segments_.size()) {
        first_ = (first_ + 1) % segments_.size();
        --count_;
    }
    segments_[(first_ + count_) % segments_.size()] = next;
    ++count_;
}

const AirPlayStreamMap::Segment& AirPlayStreamMap::segmentAt(std::uint64_t frame) const noexcept {
    std::size_t index = count_ - 1;
    while (index > 0 && at(index).from > frame) --index;
    return at(index);
}

double AirPlayStreamMap::position(std::uint64_t frame) const noexcept {
    if (count_ == 0) return 0;
    const Segment& s = segmentAt(frame);
    // Both frames are converted before subtracting, as an earlier frame would wrap in unsigned
    // arithmetic.
    return s.position + (static_cast<double>(frame) - static_cast<double>(s.from)) * s.step;
}

double AirPlayStreamMap::step(std::uint64_t frame) const noexcept {
    return count_ == 0 ? 1 : segmentAt(frame).step;
}

AirPlayPacketPlan AirPlayStreamMap::plan(std::uint64_t frame) const noexcept {
    AirPlayPacketPlan plan{.position = position(frame), .step = step(frame)};
    if (count_ == 0) return plan;
    const Segment& s = segmentAt(frame);
    // With step 1 and a jump at frame 1000 from 500 to 510, frame 1352 plays 862 and fades from
    // 852 with 352 frames done; frame 1704 no longer fades.
    if (s.before != s.position && frame >= s.from &&
        frame - s.from < static_cast<std::uint64_t>(fadeFrames)) {
        const auto into = static_cast<double>(frame - s.from);
        plan.fadeDone = static_cast<std::int64_t>(frame - s.from);
        plan.fadeFrames = fadeFrames;
        plan.fadingPosition = s.before + into * s.stepBefore;
        plan.fadingStep = s.stepBefore;
    }
    return plan;
}

}  // namespace fw
