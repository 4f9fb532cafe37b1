// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
//
// Time to sound: how soon the program, run as a user runs it (its own process, headless, with the
// companion driver), is heard again with a patch of the microphone after one of its speakers is plugged
// in anew, and after PipeWire and WirePlumber restart, round after round, with the distribution of the
// times. A re-plug is timed from the speaker's node being made; a restart from the command (both daemons
// stopped and started again) and from the session being ready again (the session manager has chosen
// its defaults). Once heard, it listens 3 s more and counts the rounds with a gap longer than the usual
// cycle (1024 frames) in that time, as a rebuild after the sound came back leaves. The machine's other load
// shows in the tail. Run in the test session:
//
//   scripts/pipewire-session run build-ci/bench/PipeWire/PipeWireTimeToSound [rounds, default 20]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PipeWire/MonitorRecorder.hpp"
#include "PipeWire/ProgramProcess.hpp"
#include "PipeWire/ToneMeasure.hpp"
#include "PipeWire/ToneSource.hpp"
#include "Support/ShellCommand.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kMicrophone = "ferrowave-test-microphone";
constexpr const char* kSpeakers = "ferrowave-test-speakers-b";
constexpr const char* kPlugged = "ferrowave-bench-plugged";
constexpr double kToneFrequency = 440;
constexpr float kToneAmplitude = 0.5f;
constexpr float kToneLevel = 0.35355339f;

std::string run(const std::string& command) { return fw::test::runCommand(command); }

/// Waits until `done()` holds, at most `limit`; whether it did.
template <typename Condition>
bool waitUntil(Condition done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

bool heard(const fw::test::MonitorRecorder& at) { return at.level(0, 2400) > 0.5f * kToneLevel; }

bool present(const std::string& name) {
    return run("pw-cli ls Node").find("node.name = \"" + name + "\"") != std::string::npos;
}

void plug() {
    run(std::string("pw-cli create-node adapter '{ factory.name = support.null-audio-sink node.name = ") + kPlugged +
        " media.class = Audio/Sink audio.position = [ FL FR ] object.linger = true priority.session = 10 }' "
        ">/dev/null");
}

void unplug() {
    run(std::string("pw-cli ls Node | awk '/^\\tid /{id=$2; sub(\",\",\"\",id)} /node.name = \"") + kPlugged +
        "\"/{print id}' | xargs -r -n1 pw-cli destroy >/dev/null 2>&1");
}

/// The patches the program resumes at its start: the microphone to the plugged speaker, and to speakers B
/// in a patch of its own (the plugged speaker does not come back with a restarted daemon, and a patch
/// waits a while for a device lost with it).
void writePatches(const std::filesystem::path& home) {
    std::filesystem::create_directories(home);
    const auto patch = [](const char* id, const char* name, const char* route, const char* to) {
        return std::string("{\"id\": \"") + id + "\", \"name\": \"" + name +
               "\", \"running\": true, \"routesMigrated\": true, \"laneRoutesMigrated\": true, \"chains\": [], "
               "\"routes\": [{\"id\": \"" + route + "\", \"fromSource\": \"" + kMicrophone + "\", \"toUID\": \"" + to +
               "\", \"toPair\": 0}], \"sources\": [{\"uid\": \"" + kMicrophone +
               "\", \"kind\": \"device\"}], \"sinks\": [{\"uid\": \"" + to + "\", \"kind\": \"device\"}]}";
    };
    std::ofstream(home / "devices.json")
        << "[" << patch("7E57F10E-0000-4000-8000-0000000000B1", "Stecker", "7E57F10E-0000-4000-8000-0000000000B2", kPlugged)
        << ", " << patch("7E57F10E-0000-4000-8000-0000000000B3", "Neustart", "7E57F10E-0000-4000-8000-0000000000B4", kSpeakers)
        << "]\n";
}

/// The longest gap in the 3 s after the sound came back at `at`, in milliseconds.
double gapAfterSound(const fw::test::MonitorRecorder& at) {
    const std::size_t from = at.frames();
    std::this_thread::sleep_for(3s);
    return static_cast<double>(fw::test::longestGap(at.last(0, at.frames() - from), kToneAmplitude)) / 48.0;
}

/// Milliseconds, with their distribution, and the gaps heard once the sound was back.
struct Times {
    std::vector<double> values;
    std::size_t missed = 0;
    std::vector<double> gaps;

    void add(std::optional<Clock::duration> span) {
        if (!span) ++missed;
        else values.push_back(std::chrono::duration<double, std::milli>(*span).count());
    }
    void report(const char* what) const {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&](double share) {
            return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(share * sorted.size()))];
        };
        std::printf("%s: %zu rounds, %zu not heard within 15 s; ms min %.0f / median %.0f / p90 %.0f / max %.0f\n  ",
                    what, values.size() + missed, missed, at(0), at(0.5), at(0.9), sorted.empty() ? 0.0 : sorted.back());
        for (const double value : values) std::printf(" %.0f", value);
        std::printf("\n");
        if (!gaps.empty()) {
            const auto broken = std::count_if(gaps.begin(), gaps.end(), [](double ms) { return ms > 1024 / 48.0; });
            std::printf("  %td of %zu rounds with a gap longer than a cycle in the 3 s after; longest gap ms:", broken,
                        gaps.size());
            for (const double gap : gaps) std::printf(" %.0f", gap);
            std::printf("\n");
        }
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const char* session = std::getenv("FERROWAVE_PIPEWIRE_SESSION");
    if (!session) {
        std::fprintf(stderr, "run in the test session: scripts/pipewire-session run %s\n", argv[0]);
        return 1;
    }
    auto tone = std::make_unique<fw::test::ToneSource>(kMicrophone, kToneFrequency, kToneAmplitude);
    plug();
    const auto home = std::filesystem::temp_directory_path() / ("ferrowave-time-to-sound-" + std::to_string(::getpid()));
    writePatches(home);
    int status = 0;
    {
        fw::test::ProgramProcess program(home);
        {
            const fw::test::MonitorRecorder at(kPlugged, 1);
            if (!waitUntil([&] { return heard(at); }, 60s)) {
                std::fprintf(stderr, "the program's patch did not play:\n%s\n", program.log().c_str());
                return 1;
            }
        }

        Times replug;
        for (int round = 0; round < rounds; ++round) {
            unplug();
            waitUntil([] { return !present(kPlugged); }, 5s);
            std::this_thread::sleep_for(1500ms);  // the patch rebuilt without it
            plug();
            const auto plugged = Clock::now();
            const fw::test::MonitorRecorder at(kPlugged, 1);
            const bool again = waitUntil([&] { return heard(at); }, 15s);
            replug.add(again ? std::optional(Clock::now() - plugged) : std::nullopt);
            if (again) replug.gaps.push_back(gapAfterSound(at));
        }
        replug.report("time to sound after a speaker is plugged in anew");

        Times fromCommand, fromReady;
        const std::string restart =
            std::string(FW_SOURCE_DIR) + "/scripts/pipewire-session restart " + session + " >/dev/null 2>&1";
        for (int round = 0; round < rounds; ++round) {
            tone.reset();
            const auto issued = Clock::now();
            run(restart);
            const auto ready = Clock::now();
            tone = std::make_unique<fw::test::ToneSource>(kMicrophone, kToneFrequency, kToneAmplitude);
            const fw::test::MonitorRecorder at(kSpeakers, 1);
            const bool again = waitUntil([&] { return heard(at); }, 15s);
            fromCommand.add(again ? std::optional(Clock::now() - issued) : std::nullopt);
            fromReady.add(again ? std::optional(Clock::now() - ready) : std::nullopt);
            // Listened to for 3 s, by which the driver's devices are back and it has settled.
            if (again) fromReady.gaps.push_back(gapAfterSound(at));
            else std::this_thread::sleep_for(2s);
        }
        fromCommand.report("time to sound after PipeWire and WirePlumber restart, from the command");
        fromReady.report("time to sound after PipeWire and WirePlumber restart, from the session being ready");
        if (!program.isRunning()) {
            std::fprintf(stderr, "the program ended:\n%s\n", program.log().c_str());
            status = 1;
        }
    }
    unplug();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}
