// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Foundation/VirtualTime.hpp"

namespace fw::test {

/// One receiver that scripts/airplay-receivers started: its announced name, its RTSP port on
/// 127.0.0.1 and the file of what it plays (raw 16-bit 44.1 kHz stereo, little-endian); a test may end
/// it and start it again from its configuration, appending to the same file.
struct TestReceiver {
    std::string name;
    std::uint16_t port = 0;
    std::filesystem::path output;
    std::filesystem::path config;
    /// Holds the running receiver's process id.
    std::filesystem::path pidFile;
    /// Where in the file this test's audio begins: the receivers play for every test of the run.
    std::uintmax_t startOffset = 0;

    /// Every frame played since the test began, left channel.
    std::vector<std::int16_t> playedLeft() const {
        std::ifstream file(output, std::ios::binary);
        file.seekg(static_cast<std::streamoff>(startOffset));
        std::vector<std::int16_t> left;
        std::int16_t frame[2];
        while (file.read(reinterpret_cast<char*>(frame), sizeof frame)) left.push_back(frame[0]);
        return left;
    }

    pid_t pid() const {
        std::ifstream file(pidFile);
        pid_t pid = 0;
        file >> pid;
        return pid;
    }
    /// Whether the receiver's process still runs (an ended one, not yet reaped, does not).
    bool running() const {
        const pid_t p = pid();
        if (p <= 0 || ::kill(p, 0) != 0) return false;
        std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
        std::string field, state;
        stat >> field >> field >> state;  // pid, (name), state; the name holds no space here
        return stat && state != "Z";
    }

    /// Ends the receiver with `signal` and waits until it is gone, at most 10 s.
    bool stop(int signal) const {
        const pid_t p = pid();
        if (p <= 0) return false;
        ::kill(p, signal);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (running()) {
            int status = 0;
            ::waitpid(p, &status, WNOHANG);  // reaps it when this process started it
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    /// Starts the receiver again from its configuration; what it plays is appended to the output, which
    /// first gets whole frames again should the ended one have stopped inside one.
    bool start() const {
        const auto size = std::filesystem::file_size(output);
        if (size % 4 != 0) std::filesystem::resize_file(output, size + (4 - size % 4));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_APPEND, 0);
        const std::string log = output.string() + ".restart.log";
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const std::string configText = config.string();
        char* const argv[] = {const_cast<char*>("shairport-sync"), const_cast<char*>("-c"),
                              const_cast<char*>(configText.c_str()), const_cast<char*>("-u"), nullptr};
        pid_t p = 0;
        const int error = posix_spawnp(&p, "shairport-sync", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) return false;
        std::ofstream(pidFile, std::ios::trunc) << p << "\n";
        return true;
    }

    /// Waits until the output stops growing (the receiver has played out), at most `limit`.
    void waitUntilPlayedOut(std::chrono::seconds limit = std::chrono::seconds(5)) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::uintmax_t last = std::filesystem::file_size(output);
        int stable = 0;
        while (stable < 5 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::uintmax_t size = std::filesystem::file_size(output);
            stable = size == last ? stable + 1 : 0;
            last = size;
        }
    }
};

/// What a stretch of played audio holds, measured in windows of 50 ms: how long it sounds (the windows
/// above −50 dBFS), and the typical frequency (by zero crossings) and level of those windows. Windows
/// are used, not the whole, so that a short dropout of the simulated devices, which run on threads of
/// their own here, does not hide what the receiver plays.
struct PlayedTone {
    double soundSeconds = 0;
    double frequency = 0;
    double rmsDBFS = -200;

    static constexpr std::size_t window = 2205;

    static PlayedTone measure(const std::vector<std::int16_t>& samples, std::size_t from = 0,
                              std::size_t to = std::numeric_limits<std::size_t>::max()) {
        to = std::min(to, samples.size());
        std::vector<double> frequencies, levels;
        for (std::size_t start = from; start + window <= to; start += window) {
            double sum = 0;
            int crossings = 0;
            for (std::size_t i = start; i < start + window; ++i) {
                sum += double(samples[i]) * samples[i];
                if (i + 1 < start + window && (samples[i] < 0) != (samples[i + 1] < 0)) ++crossings;
            }
            const double dB = 10 * std::log10(sum / window / (32768.0 * 32768.0) + 1e-20);
            if (dB < -50) continue;
            levels.push_back(dB);
            frequencies.push_back(crossings / 2.0 / (double(window) / 44100));
        }
        PlayedTone tone;
        tone.soundSeconds = double(levels.size() * window) / 44100;
        if (levels.empty()) return tone;
        tone.frequency = median(frequencies);
        tone.rmsDBFS = median(levels);
        return tone;
    }

    /// Where sound is, as (first, last) sample index of stretches that a second without sound separates.
    static std::vector<std::pair<std::size_t, std::size_t>> sounds(const std::vector<std::int16_t>& samples) {
        std::vector<std::pair<std::size_t, std::size_t>> segments;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (std::abs(samples[i]) <= 300) continue;
            if (!segments.empty() && i - segments.back().second < 44100)
                segments.back().second = i;
            else
                segments.emplace_back(i, i);
        }
        return segments;
    }

    /// The largest step between two neighbouring samples in the sound.
    static int largestStep(const std::vector<std::int16_t>& samples) {
        const auto segments = sounds(samples);
        int largest = 0;
        for (const auto& [first, last] : segments)
            for (std::size_t i = first + 441; i + 441 < last; ++i)  // the receiver fades the edges
                largest = std::max(largest, std::abs(samples[i + 1] - samples[i]));
        return largest;
    }

private:
    static double median(std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    }
};

/// When a receiver played its frames: it writes each packet to its file as it plays it, and a thread of
/// this clock looks at the file's size every millisecond. Of the looks just after a write, the earliest
/// relative to the frames written places the receiver's frames in time; a late look only comes later.
class PlayClock {
public:
    explicit PlayClock(const TestReceiver& receiver) : path_(receiver.output), thread_([this] { look(); }) {}
    ~PlayClock() {
        stop_ = true;
        thread_.join();
    }
    PlayClock(const PlayClock&) = delete;
    PlayClock& operator=(const PlayClock&) = delete;

    /// When frame `frame` of the file was played, in seconds on the steady clock, as the writes of frames
    /// `from` … `to` of the file (counted from its start) place it; nothing without a write there.
    std::optional<double> playedAt(std::uintmax_t frame, std::uintmax_t from, std::uintmax_t to) const {
        std::lock_guard lock(mutex_);
        std::optional<double> start;
        for (std::size_t k = 1; k < looks_.size(); ++k) {
            const auto [t, size] = looks_[k];
            if (size == looks_[k - 1].second || size < from || size > to) continue;
            const double at = t - static_cast<double>(size) / 44100;
            if (!start || at < *start) start = at;
        }
        if (!start) return std::nullopt;
        return *start + static_cast<double>(frame) / 44100;
    }

private:
    void look() {
        while (!stop_) {
            std::error_code error;
            const auto bytes = std::filesystem::file_size(path_, error);
            const double t =
                std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            if (!error) {
                std::lock_guard lock(mutex_);
                if (looks_.empty() || looks_.back().second != bytes / 4) looks_.emplace_back(t, bytes / 4);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::filesystem::path path_;
    mutable std::mutex mutex_;
    std::vector<std::pair<double, std::uintmax_t>> looks_;  // (seconds, frames in the file)
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

/// How far `b` is shifted against `a` where they hold the same audio: the lag d within `guess` ± `range`
/// for which b[i + d] best matches a[i] over the `length` frames from `at`.
inline std::optional<std::ptrdiff_t> contentLag(const std::vector<std::int16_t>& a, std::size_t at,
                                                const std::vector<std::int16_t>& b, std::ptrdiff_t guess,
                                                std::ptrdiff_t range, std::size_t length = 2048) {
    if (at + length > a.size()) return std::nullopt;
    std::optional<std::ptrdiff_t> best;
    double bestScore = 0.5;  // a match, not noise: half the energy at least
    double energy = 0;
    for (std::size_t i = 0; i < length; ++i) energy += double(a[at + i]) * a[at + i];
    if (energy == 0) return std::nullopt;
    for (std::ptrdiff_t d = guess - range; d <= guess + range; ++d) {
        const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(at) + d;
        if (first < 0 || static_cast<std::size_t>(first) + length > b.size()) continue;
        double dot = 0, other = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const double y = b[static_cast<std::size_t>(first) + i];
            dot += double(a[at + i]) * y;
            other += y * y;
        }
        const double score = other > 0 ? dot / std::sqrt(energy * other) : 0;
        if (score > bestScore) {
            bestScore = score;
            best = d;
        }
    }
    return best;
}

/// The receivers of FW_AIRPLAY_TEST_RECEIVERS; none when the binary was not started by
/// scripts/airplay-receivers.
inline std::vector<TestReceiver> testReceivers() {
    std::vector<TestReceiver> receivers;
    const char* list = std::getenv("FW_AIRPLAY_TEST_RECEIVERS");
    if (!list) return receivers;
    std::stringstream entries(list);
    for (std::string entry; std::getline(entries, entry, ';');) {
        std::stringstream fields(entry);
        TestReceiver receiver;
        std::string port, path, config, pidFile;
        std::getline(fields, receiver.name, '|');
        std::getline(fields, port, '|');
        std::getline(fields, path, '|');
        std::getline(fields, config, '|');
        std::getline(fields, pidFile);
        receiver.port = static_cast<std::uint16_t>(std::stoi(port));
        receiver.output = path;
        receiver.config = config;
        receiver.pidFile = pidFile;
        receiver.startOffset = std::filesystem::file_size(receiver.output) / 4 * 4;
        receivers.push_back(receiver);
    }
    return receivers;
}

/// A test on the machine's clock against the receivers of FW_AIRPLAY_TEST_RECEIVERS; skipped when
/// there are none (the binary was not started by scripts/airplay-receivers).
class ReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        receivers = testReceivers();
        if (receivers.empty()) GTEST_SKIP() << "no AirPlay receivers: run through scripts/airplay-receivers";
        VirtualTime::deactivate();
    }

    std::vector<TestReceiver> receivers;
};

}  // namespace fw::test
