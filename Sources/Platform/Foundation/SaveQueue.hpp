// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

namespace fw {

class DispatchQueue;

/// The disk work of the user's data, off the main queue.
namespace SaveQueue {

/// The serial queue every save of the user's data runs on, in the order asked (the stored files, the
/// effect presets), and the reads of files that go with them. Thread: any.
DispatchQueue& shared();

}  // namespace SaveQueue
}  // namespace fw
