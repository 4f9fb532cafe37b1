// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <vector>

namespace fw {

class AudioUnitNode;

/// The editor windows of loaded effect units. A store closes a unit's windows when the unit leaves
/// the patch. Stores take it by reference, so tests hand them a recording one.
class AUEditor {
public:
    /// The program's editor windows: passes each call on to the windows installed by the user
    /// interface, and does nothing while none are installed. Thread: main queue.
    static AUEditor& shared();
    /// Makes `windows` receive the calls to shared(); null removes them. `windows` must outlive its
    /// installation. Thread: main queue.
    static void install(AUEditor* windows);

    virtual ~AUEditor() = default;

    /// Closes and forgets the windows open for these units; units without a window are passed over.
    /// Thread: main queue.
    virtual void close(const std::vector<std::shared_ptr<AudioUnitNode>>& units) = 0;
};

}  // namespace fw
