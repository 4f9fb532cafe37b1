// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace fw::test {

/// Another program of the session: pw-cat playing a steady stereo sine (a file of `length` it writes first),
/// to the default output or to `target`, its stream named `nodeName` when given. Ended when it goes. With a
/// `sweep`, the sine's frequency rises by that many hertz a second, so that what is heard of it tells
/// where in the file it is.
class Player {
public:
    Player(const std::filesystem::path& folder, double frequency, float amplitude,
           std::optional<std::string> target = std::nullopt,
           std::chrono::seconds length = std::chrono::seconds(60),
           std::optional<std::string> nodeName = std::nullopt, double sweep = 0);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    pid_t pid() const { return pid_; }
    /// Whether it has played its file to the end and gone.
    bool finished();

private:
    pid_t pid_ = 0;
};

}  // namespace fw::test
