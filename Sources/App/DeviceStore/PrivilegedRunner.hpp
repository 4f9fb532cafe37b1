// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace fw {

class DispatchQueue;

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
