// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/SimulatedSignal.hpp"

#include <cmath>
#include <numeric>
#include <numbers>
#include <utility>
#include <vector>

namespace fw {

// Produces test signals as functions of channel, absolute frame index and sample rate. The
// factories wrap a lambda in a generator held through a shared pointer to const, so copies of a
// signal share it, along with any table it captured. mixInto evaluates that generator frame by
// frame and adds the results to the caller's buffer. The built-in generators keep no playback
// position, so a read may start at any frame and repeat earlier ones. A default-constructed signal
// has no generator and counts as silence.
SimulatedSignal::SimulatedSignal() = default;

SimulatedSignal::SimulatedSignal(Generator generator)
    : generator_(std::make_shared<const Generator>(std::move(generator))) {}

SimulatedSignal SimulatedSignal::sine(double frequency, float amplitude, double phase) {
    const auto at = [frequency, amplitude, phase](std::int64_t frame, double rate) {
        // Reduce the phase in double precision so long runs stay exact.
        const double cycles = std::fmod(frequency * static_cast<double>(frame) / rate, 1.0);
        return amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * cycles + phase));
    };
    // A tone of whole hertz at a whole rate repeats after rate / gcd(frequency, rate) frames: at the usual
    // rates one period is worked out once, since a simulated device plays its signals for minutes.
    std::vector<std::pair<double, std::vector<float>>> periods;
    // Zero, negative, fractional and NaN frequencies fail this test and are computed per frame.
    // The upper bound also keeps the cast to an integer in range.
    if (frequency > 0 && frequency == std::floor(frequency) && frequency < 1e6) {
        for (const double rate : {44100.0, 48000.0}) {
            const auto whole = static_cast<std::int64_t>(frequency);
            // For 440 Hz at 44100 the gcd is 20, giving 2205 frames; at 48000 it is 40, giving
            // 1200. The longest table, at 1 Hz, holds one second.
            const std::int64_t length = static_cast<std::int64_t>(rate) / std::gcd(whole, static_cast<std::int64_t>(rate));
            std::vector<float> period(static_cast<std::size_t>(length));
            for (std::int64_t k = 0; k < length; ++k) period[static_cast<std::size_t>(k)] = at(k, rate);
            periods.emplace_back(rate, std::move(period));
        }
    }
    return SimulatedSignal([at, periods = std::move(periods)](std::uint32_t, std::int64_t frame, double rate) {
        // Rates match exactly or not at all. Negative frames also fall through to at(), because %
        // would give them a negative index.
        for (const auto& [r, period] : periods)
            if (r == rate && frame >= 0) return period[static_cast<std::size_t>(frame % static_cast<std::int64_t>(period.size()))];
        return at(frame, rate);
    });
}

SimulatedSignal SimulatedSignal::noise(float amplitude, std::uint32_t seed) {
    return SimulatedSignal([amplitude, seed](std::uint32_t channel, std::int64_t frame, double) {
        // A stateless hash of (seed, channel, frame), so any reader can start anywhere.
        std::uint64_t x = static_cast<std::uint64_t>(frame) * 0x9E3779B97F4A7C15ULL ^
                          (static_cast<std::uint64_t>(seed) << 32 | channel);
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9ULL;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBULL;
        x ^= x >> 31;
        // The top 53 bits fit a double exactly, so unit lies in [0, 1); 0.5 maps to a sample of 0.
        const double unit = static_cast<double>(x >> 11) / static_cast<double>(1ULL << 53);
        return amplitude * static_cast<float>(unit * 2.0 - 1.0);
    });
}

SimulatedSignal SimulatedSignal::impulse(std::int64_t atFrame, float amplitude) {
    return SimulatedSignal([atFrame, amplitude](std::uint32_t, std::int64_t frame, double) {
        return frame == atFrame ? amplitude : 0.0f;
    });
}

SimulatedSignal SimulatedSignal::samples(std::vector<float> samples, std::int64_t startFrame, bool loop) {
    auto data = std::make_shared<const std::vector<float>>(std::move(samples));
    return SimulatedSignal([data, startFrame, loop](std::uint32_t, std::int64_t frame, double) {
        const std::int64_t size = static_cast<std::int64_t>(data->size());
        std::int64_t index = frame - startFrame;
        // Testing for an empty buffer first keeps the modulo below from dividing by zero. Looping
        // runs forward only: frames before startFrame stay silent.
        if (size == 0 || index < 0) return 0.0f;
        if (index >= size) {
            if (!loop) return 0.0f;
            // With 4 samples starting at frame 10, frame 21 has index 11 and reads sample 3.
            index %= size;
        }
        return (*data)[static_cast<std::size_t>(index)];
    });
}

SimulatedSignal SimulatedSignal::function(Generator generator) {
    return SimulatedSignal(std::move(generator));
}

void SimulatedSignal::mixInto(std::uint32_t channel, std::int64_t startFrame, std::uint32_t frames,
                              double sampleRate, float* out, std::size_t stride) const {
    if (!generator_) return;
    const Generator& g = *generator_;
    // Adds to what is already there, so several signals can share a buffer, which the caller must
    // have initialised.
    for (std::uint32_t i = 0; i < frames; ++i) out[i * stride] += g(channel, startFrame + i, sampleRate);
}

}  // namespace fw
