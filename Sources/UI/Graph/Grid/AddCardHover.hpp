// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "Foundation/Signal.hpp"

namespace fw {

class GraphAddCard;

/// Whether the pointer rests on any add card of a graph: the host dims its cables while it does.
/// Thread: main queue.
class AddCardHover {
public:
    bool isHovered() const noexcept { return hovered_ > 0; }
    /// After isHovered() changed.
    Signal<bool> changed;

private:
    friend class GraphAddCard;
    void report(bool hovered);
    int hovered_ = 0;
};

}  // namespace fw
