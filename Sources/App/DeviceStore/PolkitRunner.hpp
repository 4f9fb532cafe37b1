// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <string>

#include "App/DeviceStore/PrivilegedRunner.hpp"

namespace fw {

class DispatchQueue;

/// The program's runner: polkit's pkexec asks for the password and runs "/bin/sh -c <command>"; the
/// command is passed as one argument, so it reaches the shell unchanged. pkexec reports a dismissed
/// dialog as status 126 and a refused authorisation as 127. The end of the command is awaited on a
/// queue of its own, so the main queue goes on meanwhile.
class PolkitRunner final : public PrivilegedRunner {
public:
    /// `pkexec`: the program to run, looked up in PATH when it has no slash.
    explicit PolkitRunner(std::string pkexec = "pkexec");
    ~PolkitRunner() override;

    void run(const std::string& command, Completion completion) override;

private:
    std::string pkexec_;
    std::unique_ptr<DispatchQueue> waiter_;
};

}  // namespace fw
