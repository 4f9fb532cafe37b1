// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>

#include "Foundation/Subscription.hpp"

namespace fw {

class DispatchQueue;

/// The disk work of the user's data, off the main queue.
namespace SaveQueue {

/// The serial queue every save of the user's data runs on, in the order asked (the stored files, the
/// effect presets, the bug report), and the reads of files that go with them. Thread: any.
DispatchQueue& shared();

/// Waits until everything asked of the queue so far has run, and then every finisher registered
/// (whenFinishing), so that a quit loses no save; what those tasks hand back to the main queue is not
/// waited for. Under virtual time the work runs when the test advances the clock, and this returns at
/// once. Thread: any but the queue's own.
void finishPending();

/// Whether finishPending() has been called: the program is ending, and what is handed to the save queue
/// or held for it from now on may reach the disk only after those writes, or never. An edit that is to
/// be answered as saved is refused from then on. Thread: any.
bool isFinishing() noexcept;
/// Forgets that finishPending() was called: for tests, which end the saves of many stores in one process.
void resetFinishing() noexcept;

/// Registers `finish`, which writes on the queue what its owner holds back for a delay (the edits a
/// save on the main queue has not taken yet): the program may end before the delay runs out, and its
/// main queue may be held then. Registered while the subscription lives. Thread: any.
[[nodiscard]] Subscription whenFinishing(std::function<void()> finish);

}  // namespace SaveQueue
}  // namespace fw
