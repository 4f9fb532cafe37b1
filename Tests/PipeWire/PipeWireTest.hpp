// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "App/PatchModel/PatchConfig.hpp"
#include "CoreAudio/AudioBackend.hpp"
#include "CoreAudio/PipeWire/PipeWireBackend.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/VirtualTime.hpp"

namespace fw::test {

/// The test session's devices (scripts/pipewire-session).
inline constexpr const char* kSpeakersA = "ferrowave-test-speakers-a";
inline constexpr const char* kSpeakersB = "ferrowave-test-speakers-b";
inline constexpr const char* kMicrophone = "ferrowave-test-microphone";
/// What the suite plays into the test microphone: a 440 Hz sine at half scale on both channels.
inline constexpr double kMicrophoneFrequency = 440.0;
inline constexpr float kMicrophoneAmplitude = 0.5f;
inline constexpr float kMicrophoneLevel = 0.35355339f;

/// Runs a shell command of the test session; its standard output.
std::string run(const std::string& command);

/// How often `text` occurs in `log`.
inline std::size_t occurrences(std::string_view log, std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = log.find(text); at != std::string_view::npos; at = log.find(text, at + 1)) ++count;
    return count;
}

/// A quantum forced on the graph while it lives (none: the graph's own again).
struct ForcedQuantum {
    explicit ForcedQuantum(int frames = 0) { force(frames); }
    ~ForcedQuantum() { force(0); }
    static void force(int frames) {
        run("pw-metadata -n settings 0 clock.force-quantum " + std::to_string(frames) + " >/dev/null");
    }
};

/// What the session's daemon logs from now on (scripts/pipewire-session keeps its log): errors the
/// clients of the session report to it, which they would not tell otherwise.
class DaemonLog {
public:
    DaemonLog();
    /// The lines logged since the object was made that contain `text`.
    std::vector<std::string> linesWith(std::string_view text) const;

private:
    std::filesystem::path file_;
    std::uintmax_t start_ = 0;
};

/// A test of the hardware layer served by the private PipeWire session the suite runs in: the back end
/// connected and installed, the real clock, and this thread playing the main queue. The session's
/// defaults and volumes are put back afterwards.
class PipeWireTest : public ::testing::Test {
protected:
    PipeWireTest();
    ~PipeWireTest() override;

    void SetUp() override;

    /// Plays the main queue until `done()` holds; false when it still does not after `timeout`.
    template <typename Condition>
    static bool waitUntil(Condition done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            DispatchQueue::main().drain();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    /// Plays the main queue for `span`.
    static void pump(std::chrono::milliseconds span) {
        waitUntil([] { return false; }, span);
    }

    /// The device of the hardware layer with this uid, as listed now.
    static std::optional<AudioDevice> device(const std::string& uid);
    /// The daemon's id of the node named `name`, as the session's tools show it.
    static std::string nodeID(const std::string& name);

    /// Restarts the session's PipeWire and WirePlumber, as a user's service restart does; the tone the
    /// suite plays into the microphone is played anew.
    static bool restartDaemon();
    /// Restarts the session's WirePlumber alone, as after its crash; it sets up every device anew, which
    /// drops the links the suite made by hand: the microphone's tone is played anew once it runs.
    static bool restartSessionManager();
    /// Whether the session's WirePlumber runs (and is no zombie).
    static bool sessionManagerRuns();

    /// A data folder for the program in its own process (ProgramProcess) whose patch file lists `patches`.
    static std::filesystem::path programHome(const std::vector<PatchConfig>& patches);
};

}  // namespace fw::test
