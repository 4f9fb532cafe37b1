// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>

/// The shape of every AirPlay stream: 44.1 kHz interleaved stereo in packets of 352 frames.
namespace fw::RAOPAudio {

/// Frames per second, and the rate of the RTP clock.
inline constexpr std::uint32_t sampleRate = 44100;
inline constexpr std::int64_t channels = 2;
inline constexpr std::int64_t framesPerPacket = 352;
inline constexpr std::int64_t samplesPerPacket = framesPerPacket * channels;
/// The latency a receiver is told when nothing else is asked for: 1.5 s.
inline constexpr std::uint32_t latencyFrames = 66150;

}  // namespace fw::RAOPAudio
