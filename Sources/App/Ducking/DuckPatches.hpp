// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <vector>

namespace fw {

class DuckPatch;

/// The patches whose ducking rules the duck coordinator places, in the user's order. The device store
/// implements it. Thread: main queue.
class DuckPatches {
public:
    virtual ~DuckPatches() = default;

    virtual std::vector<DuckPatch*> duckPatches() const = 0;
};

}  // namespace fw
