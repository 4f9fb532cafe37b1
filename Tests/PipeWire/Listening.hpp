// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <algorithm>
#include <cstddef>
#include <ostream>

#include "PipeWire/MonitorRecorder.hpp"
#include "PipeWire/ToneMeasure.hpp"

namespace fw::test {

/// What a listener hears at a speaker from now on, beside what the source of the path carried meanwhile:
/// a gap at the speaker longer than a cycle is the path's own unless the source had one too (a tone
/// client held up on a busy machine leaves a gap at both ends, which the path may lengthen as it catches
/// up); the tests tell a rebuild by the program's log besides.
class Listening {
public:
    Listening(const MonitorRecorder& at, const MonitorRecorder& source, float amplitude = 0.5f)
        : at_(at), source_(source), amplitude_(amplitude), atStart_(at.frames()), sourceStart_(source.frames()) {}

    /// The longest gap at the speaker and at the source since the listening began, in frames.
    std::size_t gap() const { return longestGap(at_.last(0, at_.frames() - atStart_), amplitude_); }
    std::size_t sourceGap() const {
        return longestGap(source_.last(0, source_.frames() - sourceStart_), amplitude_);
    }
    /// One cycle of the graph: as the speaker's recorder took it, and no shorter than the session's usual
    /// quantum (1024 frames), of which a busy machine's missed cycle may leave a gap while the patch asks
    /// for a shorter one.
    std::size_t cycle() const { return std::max<std::size_t>(at_.cycleFrames(), 1024); }
    /// Heard at all since the listening began, and no gap longer than a cycle of the path's own.
    bool unbroken() const { return at_.frames() > atStart_ && (gap() <= cycle() || sourceGap() > cycle()); }

    friend std::ostream& operator<<(std::ostream& out, const Listening& l) {
        return out << "over " << (l.at_.frames() - l.atStart_) / 48 << " ms the longest gap was " << l.gap() / 48
                   << " ms at the speaker and " << l.sourceGap() / 48 << " ms at the source, a cycle "
                   << l.cycle() << " frames";
    }

private:
    const MonitorRecorder& at_;
    const MonitorRecorder& source_;
    float amplitude_;
    std::size_t atStart_;
    std::size_t sourceStart_;
};

}  // namespace fw::test
