// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <utility>

#include "UI/Graph/Cables/CableGeometry.hpp"
#include "UI/SceneKit/GraphPath.hpp"

namespace fw {

/// One cable drawn like a patch cable: a dark outline, a jacket and a core that is lit in the accent
/// while the cable carries an active route, red while a click would cut it, and two thin strands when
/// the cable is split into its channels.
struct CableStroke {
    static constexpr double outlineWidth = 10;
    static constexpr double outlineOpacity = 0.9;
    static constexpr double jacketWidth = 7.5;
    static constexpr double coreWidth = 3.2;
    static constexpr double strandWidth = 1.8;
    /// The strands lie this far to either side of the route.
    static constexpr double strandOffset = 2;

    struct Core {
        CableColor color;
        double opacity = 1;

        friend bool operator==(const Core&, const Core&) = default;
    };

    GraphPath base;
    bool active = false;
    bool isHot = false;
    /// Absent when no focus is in effect; whether the cable belongs to the focused element otherwise.
    std::optional<bool> focusState;
    /// Left and right strands.
    std::optional<std::pair<GraphPath, GraphPath>> split;
    bool activeL = false;
    bool activeR = false;

    /// The single core's colour.
    Core core() const { return coreFor(active); }
    /// A strand's colour: the accent needs the cable and the strand's channel active.
    Core strandCore(bool channelActive) const { return coreFor(active && channelActive); }

private:
    Core coreFor(bool lit) const {
        if (isHot) return {CableColor::alert, 1};
        if (lit) return {CableColor::accent, focusState.value_or(false) ? 1.0 : 0.7};
        return {CableColor::offCore, 1};
    }
};

}  // namespace fw
