// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>

namespace fw {

/// The speaker volume of external monitors, written over the display cable (DDC/CI) for outputs
/// whose device has no volume of its own. Stores take it by reference, so tests hand them their own.
class MonitorVolume {
public:
    /// The program's monitor volume service. Thread: main queue.
    static MonitorVolume& shared();

    virtual ~MonitorVolume() = default;

    /// Queues a write of the speaker volume (0…1) of the monitor with this display identifier and
    /// returns at once; several writes in a row may reach the monitor as the last one. Thread: main queue.
    virtual void setVolume(const std::string& displayUUID, float volume) = 0;
};

}  // namespace fw
