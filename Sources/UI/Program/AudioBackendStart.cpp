// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Program/AudioBackendStart.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cmath>
#include <csignal>
#include <numbers>

#include "CoreAudio/AudioBackendChoice.hpp"
#include "CoreAudio/SimulatedHardware.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "HID/SimulatedHID.hpp"
#include "HID/SimulatedMV7.hpp"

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

// The microphone with a signal processor of its own: an MV7 on USB port 1-2, its audio input on the
// simulated hardware and its DSP interface on the simulated HID layer, plugged in and out as one, as its
// cable is.
namespace DSPMicrophone {

constexpr const char* uid = "USBAudio:14ed:1012:MV7:1";
constexpr const char* port = "1-2";

SimulatedMV7& dsp() {
    static SimulatedMV7* const microphone = new SimulatedMV7(port, "/dev/hidraw3");
    return *microphone;
}

bool isPluggedIn() { return SimulatedHardware::shared().deviceID(uid).has_value(); }

void plugIn() {
    if (isPluggedIn()) return;
    SimulatedDeviceSpec input;
    input.uid = uid;
    input.name = "Shure MV7";
    input.transport = HALTransport::usb;
    input.inputStreams = {1};
    input.sysfsPath = std::string("/devices/pci0000:00/0000:00:14.0/usb1/") + port + "/" + port + ":1.0/sound/card2";
    SimulatedHardware::shared().addDevice(input);
    SimulatedHardware::shared().setInputSignal(uid, testVoice());
    dsp().plugIn();
}

void unplug() {
    dsp().unplug();
    SimulatedHardware::shared().removeDevice(uid);
}

}  // namespace DSPMicrophone

// The signal that pulls the DSP microphone's cable, and plugs it in again the next time: what a person
// does to see the program follow a microphone that goes and comes.
int plugSignal() { return SIGRTMIN + 1; }
int plugWriteEnd = -1;

void onPlugSignal(int) {
    const char byte = 1;
    // Async-signal-safe: one write; the main thread does the rest.
    [[maybe_unused]] const auto written = ::write(plugWriteEnd, &byte, 1);
}

void catchPlugSignal() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return;
    plugWriteEnd = fds[0];
    const int readEnd = fds[1];
    auto* notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [readEnd] {
        char buffer[16];
        ssize_t taken = 0;
        for (ssize_t n; (n = ::read(readEnd, buffer, sizeof buffer)) > 0;) taken += n;
        for (ssize_t i = 0; i < taken; ++i) {
            if (DSPMicrophone::isPluggedIn())
                DSPMicrophone::unplug();
            else
                DSPMicrophone::plugIn();
        }
        FWLog::info(FWLog::Category::engine, DSPMicrophone::isPluggedIn()
                                                 ? "Demo-Mikrofon mit DSP eingesteckt"
                                                 : "Demo-Mikrofon mit DSP ausgesteckt");
    });
    struct sigaction action {};
    action.sa_handler = onPlugSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(plugSignal(), &action, nullptr);
}

void animateDemonstrationDevices() {
    SimulatedHardware& hardware = SimulatedHardware::shared();
    // The audio server comes up with the plug-ins in its folder: a companion driver installed in an
    // earlier run is loaded again.
    hardware.restartAudioServer();
    // Every microphone speaks, whichever a patch was given.
    for (const char* microphone : {"BuiltInMicrophoneDevice", "USBAudio:0d8c:0014:Headset:1"})
        hardware.setInputSignal(microphone, testVoice());
    // The simulated HID layer serves the system's, so that the microphone's DSP is found.
    HIDSystem::install(&SimulatedHID::shared());
    DSPMicrophone::plugIn();
    catchPlugSignal();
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
