// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/ShellRunner.hpp"

#include "App/DeviceStore/SpawnAndAwait.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {
namespace {

// Hands shell commands to spawnAndAwait without a launcher and waits for them on a queue each
// runner owns; asItEnded leaves the result unchanged, as there is no launcher whose status needs
// interpreting.
PrivilegedResult asItEnded(PrivilegedResult result) { return result; }

}  // namespace

ShellRunner::ShellRunner() : waiter_(std::make_unique<DispatchQueue>("design.kelvane.ferrowave.shell")) {}

ShellRunner::~ShellRunner() = default;

void ShellRunner::run(const std::string& command, Completion completion) {
    spawnAndAwait(nullptr, command, *waiter_, asItEnded, std::move(completion));
}

}  // namespace fw
