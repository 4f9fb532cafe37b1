// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "App/Shell/AppSoundFeedback.hpp"
#include "Foundation/Time.hpp"

/// The feedback sounds themselves: what each event sounds like, the tones synthesised for it as an
/// in-memory WAV file, and reading such files. Pure functions. Thread: any.
namespace fw::FeedbackSound {

/// A decoded sound: mono samples at their rate, and the volume they play at.
struct Sound {
    std::vector<float> samples;
    double sampleRate = 44100;
    float volume = 1;
};

/// What one event sounds like: two decaying sines (the second may be silent) over decaying noise.
struct Recipe {
    int samples;
    double toneAmplitude;
    double toneFrequency;
    double overtoneAmplitude;
    double overtoneFrequency;
    double toneDecay;
    double noiseLevel;
    double noiseDecay;
    float volume;
    /// The least time between two plays of the event; a closer second play is skipped.
    Duration minimumGap;
    /// The resource tried before synthesising ("cable-connect.wav"); empty: always synthesised.
    std::string_view fileName;
};

inline constexpr double sampleRate = 44100;
/// The volume of a sound read from a file.
inline constexpr float fileVolume = 0.34f;

const Recipe& recipe(AppSoundFeedback::Event event);

/// The event's tones as 16-bit signed samples (deterministic: the noise starts from one fixed seed).
std::vector<std::int16_t> synthesizeSamples(AppSoundFeedback::Event event);

/// The event's tones as a WAV file: 44-byte header, 16-bit mono PCM at 44.1 kHz.
std::vector<std::uint8_t> synthesize(AppSoundFeedback::Event event);

/// Decodes a RIFF/WAVE file of integer PCM (8, 16, 24 or 32 bits) or 32-bit float, any channel
/// count (mixed down to mono); nothing for anything else or a damaged file.
std::optional<Sound> decodeWav(std::span<const std::uint8_t> file);

}  // namespace fw::FeedbackSound
