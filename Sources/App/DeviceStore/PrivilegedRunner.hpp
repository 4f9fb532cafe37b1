// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <string>

namespace fw {

/// How a command run with administrator rights ended.
struct PrivilegedResult {
    enum class Outcome {
        succeeded,
        /// The user dismissed the password dialog; the command did not run.
        cancelled,
        /// Not authorised, the command could not be started, or it ended with a non-zero status.
        failed,
    };

    Outcome outcome = Outcome::succeeded;
    /// The exit status when it failed; -1 when nothing could be started at all.
    int status = 0;

    bool succeeded() const noexcept { return outcome == Outcome::succeeded; }
    friend bool operator==(const PrivilegedResult&, const PrivilegedResult&) = default;
};

/// Runs a shell command with administrator rights: asks for an administrator's password and runs the
/// command, reporting how it ended. Tests hand the driver installation one that records what it was
/// asked to run.
class PrivilegedRunner {
public:
    using Completion = std::function<void(PrivilegedResult)>;

    virtual ~PrivilegedRunner() = default;

    /// Starts the command and returns; `completion` is called on the main queue once the password
    /// dialog is answered and the command has ended. Thread: main queue.
    virtual void run(const std::string& command, Completion completion) = 0;
};

}  // namespace fw
