// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/PolkitRunner.hpp"

#include "App/DeviceStore/SpawnAndAwait.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {
namespace {

// Runs a command with raised rights through pkexec: run hands the program, the command and a queue
// for waiting to spawnAndAwait, with asPolkitReports to reinterpret the result.
constexpr int kDialogDismissed = 126;

PrivilegedResult asPolkitReports(PrivilegedResult result) {
    // Only a failure with status 126 becomes a cancellation, so a dismissed dialog can be told
    // from a real failure. The status is kept.
    if (result.outcome == PrivilegedResult::Outcome::failed && result.status == kDialogDismissed)
        return {PrivilegedResult::Outcome::cancelled, result.status};
    return result;
}

}  // namespace

PolkitRunner::PolkitRunner(std::string pkexec)
    : pkexec_(std::move(pkexec)), waiter_(std::make_unique<DispatchQueue>("design.kelvane.ferrowave.privileged")) {}

PolkitRunner::~PolkitRunner() = default;

void PolkitRunner::run(const std::string& command, Completion completion) {
    spawnAndAwait(&pkexec_, command, *waiter_, asPolkitReports, std::move(completion));
}

}  // namespace fw
