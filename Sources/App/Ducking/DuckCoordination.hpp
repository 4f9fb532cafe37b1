// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "App/PatchModel/PatchChange.hpp"

namespace fw {

class DuckPatch;
class DuckPatches;

/// What the device store asks of the duck coordinator, which places every patch's ducking rules on the
/// shared duck buses. The default does nothing, for a program (or a test) without cross-patch ducking.
/// Thread: main queue.
class DuckCoordination {
public:
    virtual ~DuckCoordination() = default;

    /// The patches the coordinator walks (the device store), held without ownership; null lets go.
    virtual void setDevices(DuckPatches* devices) { (void)devices; }
    /// Turns the older per-source duck settings of every patch into rules.
    virtual void migrateLegacy() {}
    /// Places the rules anew after a change of the patches.
    virtual void refresh(bool retryUnavailable) { (void)retryUnavailable; }
    /// One patch of the list committed `change`; the rules are placed anew when it touched what they read.
    virtual void patchChanged(const DuckPatch& patch, const PatchChange& change) {
        (void)patch;
        (void)change;
    }

    static DuckCoordination& none() {
        static DuckCoordination coordination;
        return coordination;
    }
};

}  // namespace fw
