// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <string>

#include "App/DeviceStore/PrivilegedRunner.hpp"

namespace fw {

class DispatchQueue;

/// Runs "/bin/sh -c <command>" as the user: what the program uses when the audio server's plug-in
/// folder is the user's own and needs no administrator. Awaited off the main queue like PolkitRunner.
class ShellRunner final : public PrivilegedRunner {
public:
    ShellRunner();
    ~ShellRunner() override;

    void run(const std::string& command, Completion completion) override;

private:
    std::unique_ptr<DispatchQueue> waiter_;
};

}  // namespace fw
