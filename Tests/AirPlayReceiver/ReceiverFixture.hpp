// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/VirtualTime.hpp"

namespace fw::test {

/// One receiver that scripts/airplay-receivers started: its announced name, its RTSP port on
/// 127.0.0.1 and the file of what it plays (raw 16-bit 44.1 kHz stereo, little-endian).
struct TestReceiver {
    std::string name;
    std::uint16_t port = 0;
    std::filesystem::path output;

    /// Every frame played so far, left channel.
    std::vector<std::int16_t> playedLeft() const {
        std::ifstream file(output, std::ios::binary);
        std::vector<std::int16_t> left;
        std::int16_t frame[2];
        while (file.read(reinterpret_cast<char*>(frame), sizeof frame)) left.push_back(frame[0]);
        return left;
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

/// What a stretch of played audio holds: its sound between the first and the last sample above a
/// threshold, the frequency by zero crossings, the level, and the largest step between samples.
struct PlayedTone {
    std::size_t soundFrames = 0;
    double frequency = 0;
    double rmsDBFS = -200;
    int largestStep = 0;

    static PlayedTone measure(const std::vector<std::int16_t>& samples, int threshold = 300) {
        PlayedTone tone;
        std::size_t first = samples.size(), last = 0;
        for (std::size_t i = 0; i < samples.size(); ++i)
            if (std::abs(samples[i]) > threshold) {
                first = std::min(first, i);
                last = i;
            }
        if (first >= last) return tone;
        tone.soundFrames = last - first + 1;
        // The middle, away from the receiver's fades at the edges.
        const std::size_t margin = tone.soundFrames / 10;
        const std::size_t from = first + margin, to = last - margin;
        double sum = 0;
        int crossings = 0;
        for (std::size_t i = from; i < to; ++i) {
            sum += double(samples[i]) * samples[i];
            if ((samples[i] < 0) != (samples[i + 1] < 0)) ++crossings;
            tone.largestStep = std::max(tone.largestStep, std::abs(samples[i + 1] - samples[i]));
        }
        const double seconds = double(to - from) / 44100;
        tone.frequency = crossings / 2.0 / seconds;
        tone.rmsDBFS = 10 * std::log10(sum / double(to - from) / (32768.0 * 32768.0));
        return tone;
    }
};

/// A test on the machine's clock against the receivers of FW_AIRPLAY_TEST_RECEIVERS; skipped when
/// there are none (the binary was not started by scripts/airplay-receivers).
class ReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* list = std::getenv("FW_AIRPLAY_TEST_RECEIVERS");
        if (!list || !*list) GTEST_SKIP() << "no AirPlay receivers: run through scripts/airplay-receivers";
        std::stringstream entries(list);
        for (std::string entry; std::getline(entries, entry, ';');) {
            std::stringstream fields(entry);
            TestReceiver receiver;
            std::string port, path;
            std::getline(fields, receiver.name, '|');
            std::getline(fields, port, '|');
            std::getline(fields, path);
            receiver.port = static_cast<std::uint16_t>(std::stoi(port));
            receiver.output = path;
            receivers.push_back(receiver);
        }
        VirtualTime::deactivate();
    }

    std::vector<TestReceiver> receivers;
};

}  // namespace fw::test
