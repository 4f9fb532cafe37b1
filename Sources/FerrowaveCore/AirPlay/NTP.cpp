// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/NTP.hpp"

#include <chrono>

#include "Foundation/Clock.hpp"

namespace fw::NTP {
namespace {
// Seconds from 1900-01-01 to 1970-01-01.
constexpr std::uint64_t kUnixEpochOffset = 2208988800ull;
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
}  // namespace

std::uint64_t now() {
    return fromWallTime(Clock::wallNow());
}

std::uint64_t fromWallTime(WallTime time) {
    const std::int64_t nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    std::int64_t seconds = nanos / kNanosPerSecond;
    std::int64_t rest = nanos % kNanosPerSecond;
    // Division rounds towards zero, so times before 1970 need a borrow: −0.25 s gives 0 s and
    // −250,000,000 ns, which becomes −1 s and 750,000,000 ns.
    if (rest < 0) {
        rest += kNanosPerSecond;
        --seconds;
    }
    // The sum is cut to 32 bits, which is the wrap that NTP seconds have.
    const auto secondsField =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds) + kUnixEpochOffset);
    // The rest is below 2³⁰, so the shift fits in 64 bits.
    const auto fraction =
        static_cast<std::uint32_t>((static_cast<std::uint64_t>(rest) << 32) / kNanosPerSecond);
    return (static_cast<std::uint64_t>(secondsField) << 32) | fraction;
}

std::uint64_t duration(std::uint64_t frames, std::uint32_t rate) {
    // Whole seconds are split off first so that the shift cannot overflow: 66150 frames at 44100
    // give 1 s and a remainder of 22050, a fraction of 2³¹.
    const std::uint64_t seconds = frames / rate;
    const std::uint64_t fraction = ((frames % rate) << 32) / rate;
    return (seconds << 32) + fraction;
}

Parts parts(std::uint64_t timestamp) {
    return {static_cast<std::uint32_t>(timestamp >> 32), static_cast<std::uint32_t>(timestamp)};
}

}  // namespace fw::NTP
