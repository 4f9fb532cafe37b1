// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Program/AudioBackendStart.hpp"

#include <cmath>
#include <numbers>

#include "CoreAudio/AudioBackendChoice.hpp"
#include "CoreAudio/SimulatedHardware.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"

namespace fw {
namespace {

constexpr double twoPi = 2 * std::numbers::pi;

// A voice-like test signal: a 140 Hz glottal tone with falling harmonics, in syllables of about a
// quarter second, phrases of two seconds and a breath between them.
SimulatedSignal testVoice() {
    return SimulatedSignal::function([](std::uint32_t, std::int64_t frame, double rate) {
        const double t = static_cast<double>(frame) / rate;
        const double phrase = std::fmod(t, 2.6);
        if (phrase > 2.0) return 0.0f;
        const double syllable = 0.5 - 0.5 * std::cos(twoPi * 4.0 * phrase);
        const double pitch = 140 * (1 + 0.06 * std::sin(twoPi * 0.7 * t));
        double tone = 0;
        for (int harmonic = 1; harmonic <= 8; ++harmonic)
            tone += std::sin(twoPi * pitch * harmonic * t) / (harmonic * harmonic * 0.6 + 0.4);
        return static_cast<float>(0.22 * syllable * tone);
    });
}

// Music: a slow progression of four chords, each a soft triad with a bass note.
SimulatedSignal music() {
    return SimulatedSignal::function([](std::uint32_t channel, std::int64_t frame, double rate) {
        static constexpr double roots[] = {220.0, 174.61, 261.63, 196.0};
        const double t = static_cast<double>(frame) / rate;
        const int chord = static_cast<int>(t / 2.0) % 4;
        const double beat = std::fmod(t, 0.5);
        const double pluck = std::exp(-3.0 * beat);
        const double root = roots[chord];
        const double pan = channel == 0 ? 1.0 : 0.85;
        const double triad = std::sin(twoPi * root * t) + 0.8 * std::sin(twoPi * root * 1.26 * t) +
                             0.7 * std::sin(twoPi * root * 1.5 * t);
        const double bass = std::sin(twoPi * root / 2 * t);
        return static_cast<float>(pan * (0.06 * pluck * triad + 0.08 * bass));
    });
}

void animateDemonstrationDevices() {
    SimulatedHardware& hardware = SimulatedHardware::shared();
    // The audio server comes up with the plug-ins in its folder: a companion driver installed in an
    // earlier run is loaded again.
    hardware.restartAudioServer();
    // Both microphones speak, whichever a patch was given.
    for (const char* microphone : {"BuiltInMicrophoneDevice", "USBAudio:0d8c:0014:Headset:1"})
        hardware.setInputSignal(microphone, testVoice());
    SimulatedProcessSpec player;
    player.pid = 4242;
    player.bundleID = "org.example.MusicPlayer";
    player.localizedName = "Musik";
    player.applicationBundleID = player.bundleID;
    player.signal = music();
    player.playing = true;
    hardware.startProcess(player);
}

}  // namespace

void startAudioBackend() {
    const AudioBackendChoice choice = chooseAudioBackend();
    if (choice.isWarning)
        FWLog::warn(FWLog::Category::engine, choice.message);
    else
        FWLog::info(FWLog::Category::engine, choice.message);
    if (choice.kind == AudioBackendChoice::Kind::simulated) animateDemonstrationDevices();
}

}  // namespace fw
