// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "PipeWire/Player.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <vector>

// Plays a generated sine through a pw-cat process of its own. The constructor writes a WAV file
// unless one of that name is already in the folder, then spawns pw-cat on it. A positive pid_
// stands for a child still to be reaped, which either finished or the destructor does.
extern char** environ;

namespace fw::test {
namespace {

void writeSine(const std::filesystem::path& file, double frequency, double sweep, float amplitude,
               std::uint32_t seconds) {
    constexpr std::uint32_t kRate = 48000;
    const std::uint32_t frames = kRate * seconds;
    std::vector<std::int16_t> samples(2 * static_cast<std::size_t>(frames));
    for (std::uint32_t i = 0; i < frames; ++i) {
        // The phase of a frequency rising linearly from `frequency` by `sweep` a second.
        const double t = static_cast<double>(i) / kRate;
        // The phase is the integral of the frequency, hence half the sweep: from 400 Hz rising by
        // 100 a second, the pitch after 2 s is 600 Hz, but (400 + 100) * 2 = 1000 cycles have
        // passed.
        const double v = amplitude * std::sin(2 * std::numbers::pi * (frequency + sweep * t / 2) * t);
        // The amplitude must not exceed 1, or the value leaves the 16-bit range; 0.5 peaks at
        // about 16384.
        samples[2 * i] = samples[2 * i + 1] = static_cast<std::int16_t>(std::lround(v * 32767));
    }
    auto u32 = [](std::ofstream& out, std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::ofstream& out, std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::ofstream out(file, std::ios::binary);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: one second is 48000 * 4 = 192000 bytes of
    // samples, so 192036 is written.
    u32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(out, 16);
    u16(out, 1);
    u16(out, 2);
    u32(out, kRate);
    u32(out, kRate * 4);
    u16(out, 4);
    u16(out, 16);
    out.write("data", 4);
    u32(out, bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

}  // namespace

Player::Player(const std::filesystem::path& folder, double frequency, float amplitude,
               std::optional<std::string> target, std::chrono::seconds length,
               std::optional<std::string> nodeName, double sweep) {
    const auto seconds = static_cast<std::uint32_t>(length.count());
    const auto file =
        folder / ("tone-" + std::to_string(static_cast<int>(frequency)) + "-" +
                  std::to_string(static_cast<int>(sweep)) + "-" + std::to_string(seconds) + ".wav");
    if (!std::filesystem::exists(file)) writeSine(file, frequency, sweep, amplitude, seconds);
    std::vector<std::string> arguments{"pw-cat", "--playback", file.string()};
    if (target) arguments.insert(arguments.end(), {"--target", *target});
    if (nodeName) arguments.insert(arguments.end(), {"--properties", "{ node.name = \"" + *nodeName + "\" }"});
    std::vector<char*> argv;
    // These pointers borrow the strings' buffers, so arguments must be complete by now and outlive
    // the spawn.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "pw-cat", nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
}

bool Player::finished() {
    if (pid_ <= 0) return true;
    if (::waitpid(pid_, nullptr, WNOHANG) != pid_) return false;
    // Once reaped, the id may be given to another process, so it is forgotten before the
    // destructor could signal it.
    pid_ = 0;
    return true;
}

Player::~Player() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

}  // namespace fw::test
