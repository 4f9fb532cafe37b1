// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

namespace fw {

/// The I/O sizes a patch engine is started with.
struct EngineTuning {
    /// HAL I/O buffer size in frames, written to the engine's output aggregate and the input bridge's
    /// aggregate when 1 or more; 0 or less leaves both devices' sizes as they are.
    int ioBufferFrames = 0;
    /// Priming depth of the input bridge's rings in frames; 0 or less derives it from the device buffer.
    int primeFrames = 0;

    friend bool operator==(const EngineTuning&, const EngineTuning&) = default;
};

}  // namespace fw
