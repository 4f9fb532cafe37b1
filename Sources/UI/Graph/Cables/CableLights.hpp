// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "UI/Graph/Cables/CableGeometry.hpp"
#include "UI/Graph/Cables/CableStroke.hpp"
#include "UI/SceneKit/GraphPath.hpp"

namespace fw {

/// One drawn cable as the level-LED layer sees it.
struct CableLightItem {
    /// The core lines to light: one for a plain cable; a split cable's live strands.
    std::vector<GraphPath> cores;
    /// The routed line (empty when the cable has none).
    Polyline polyline;
    /// The port the cable's signal leaves, whose level drives its lights.
    std::string levelKey;
    bool active = false;
    bool hot = false;
    bool dimmed = false;
};

/// The rules of the level LEDs: every active cable whose source is audible glows, and a head LED with
/// three fading followers runs from source to target, 14 points every 0.12 s, brighter the louder.
namespace CableLights {

inline constexpr double frameInterval = 0.12;
inline constexpr double slot = 14;
inline constexpr double glowWidth = 14;
inline constexpr double haloDiameter = 8;
inline constexpr double ledDiameter = 3.6;
/// Items at or below this brightness draw nothing.
inline constexpr double threshold = 0.05;

/// 0 for an inactive, hot or dimmed item; otherwise the level in dB mapped from −60…0 onto 0…1.
double brightness(const CableLightItem& item, float level);
inline bool isLit(double brightness) { return brightness > threshold; }
inline double glowOpacity(double brightness) { return brightness * 0.16; }
inline double coreOpacity(double brightness) { return brightness * 0.55 + 0.45; }

/// No frames while no window shows, the sound gate reports silence or no cable is active.
bool paused(bool windowVisible, bool hasSound, std::span<const CableLightItem> items);
bool paused(bool windowVisible, bool hasSound, bool anyActive);

/// The animation step shared by all cables: whole frame intervals since 1 January 2001.
std::int64_t step(double secondsSince2001);

struct Led {
    GraphPoint centre;
    /// 0.9 for the head, then 0.5, 0.26 and 0.1: halo opacity gain × e × 0.35, LED opacity gain × e.
    double intensity;

    friend bool operator==(const Led&, const Led&) = default;
};

/// The LEDs of one cable at `step`: nothing along lines of at most 14 points.
std::vector<Led> chain(std::span<const GraphPoint> points, std::int64_t step);

/// How a bridge is repainted over the lower cable's glow: nothing while the lower cable is dark or the
/// upper one dimmed; otherwise the upper cable's core.
std::optional<CableStroke::Core> bridgeCore(double lowerBrightness, const CableLightItem& upper,
                                            double upperBrightness);

}  // namespace CableLights
}  // namespace fw
