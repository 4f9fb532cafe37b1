// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace fw::test {

/// The program itself in a process of its own, as a user runs it: headless (Qt's offscreen platform), on
/// the test session's PipeWire, with its data folder `home` (where the test puts its devices.json) and its
/// output in `home`/program.log. The companion driver is installed into the session's PipeWire
/// configuration for it, as the program installs it. Ended with SIGTERM when it goes; the driver and the
/// devices it left in the daemon go too.
class ProgramProcess {
public:
    explicit ProgramProcess(std::filesystem::path home);
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    /// Whether it still runs.
    bool isRunning();
    /// What it wrote so far.
    std::string log() const;
    /// The last `lines` lines of it, for a failure's message.
    std::string logTail(std::size_t lines = 25) const;

private:
    std::filesystem::path home_;
    std::filesystem::path driver_;
    pid_t pid_ = 0;
};

}  // namespace fw::test
