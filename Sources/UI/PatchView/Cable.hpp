// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>

#include "Foundation/UUID.hpp"
#include "UI/PatchView/PortId.hpp"

namespace fw {

/// One drawn connection between two ports, built by the graph pane and read by the cable layer.
struct Cable {
    /// Port the signal leaves; the cable's level is looked up by it.
    std::string from;
    /// Port the signal enters.
    std::string to;
    /// Carries signal now: lit core, running LEDs, green plugs.
    bool active = false;
    /// The user may cut, rewire, gain-scroll or snap to it.
    bool cuttable = false;
    /// Carries a channel pair; read by the graph pane's alternative cut, by no layer.
    bool stereo = false;
    bool activeL = false;
    bool activeR = false;
    /// The route it shows; only a cable with one takes scroll-wheel gain.
    std::optional<UUID> routeID;
    /// Drawn as two strands, left and right, each lit by its own flag.
    bool split = false;

    /// from + "→" + to: strokes, lines, focus and hover key cables by it.
    std::string id() const { return PortId::cableID(from, to); }

    friend bool operator==(const Cable&, const Cable&) = default;
};

}  // namespace fw
