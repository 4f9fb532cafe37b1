// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace fw {
class UserDefaults;
}

/// The flow graph's zoom: the zoom the views share, fitting to the window's width, and the view lock
/// with which the graph keeps a zoom and a card density of its own. The graph is drawn at the zoom
/// × 0.85; the percentage shown is the zoom alone.
/// Thread: main queue.
namespace fw::GraphZoom {

inline constexpr std::string_view uiZoomKey = "uiZoomV2";
inline constexpr std::string_view autoFitKey = "graphAutoFit";
inline constexpr std::string_view lockZoomKey = "graphLockZoom";
/// The cards' density, and the view lock with the density it keeps: stored beside the zoom.
inline constexpr std::string_view densityKey = "graphCardDensity";
inline constexpr std::string_view viewLockedKey = "graphViewLocked";
inline constexpr std::string_view lockDensityKey = "graphLockDensity";

inline constexpr std::array<double, 11> steps{0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5};
inline constexpr double displayFactor = 0.85;

/// What the zoom is made of, as stored.
struct Settings {
    double uiZoom = 1.0;
    bool autoFit = true;
    bool viewLocked = false;
    double lockZoom = 1.0;
    std::optional<std::string> cardDensity;
    std::optional<std::string> lockDensity;

    static Settings read(const UserDefaults& defaults);
    /// Writes what differs from `before`.
    void write(UserDefaults& defaults, const Settings& before) const;
    friend bool operator==(const Settings&, const Settings&) = default;
};

/// The zoom the graph shows: fitted to the viewport while auto-fit is on and both widths are known
/// (viewport ÷ (content × 0.85), 0.35…1.0), else the lock's zoom while locked, else the shared one.
double fitted(const Settings& settings, double naturalWidth, double viewportWidth);
/// The scale the graph is drawn at: the zoom × 0.85, at least 0.1.
double drawScale(double zoom);
/// The step nearest to `zoom` (the lower one on a tie).
std::size_t nearestStep(double zoom);
/// One step in or out from the zoom shown now; ends auto-fit and stores into the lock's zoom while
/// locked, else into the shared one.
Settings stepped(Settings settings, int delta, double naturalWidth, double viewportWidth);
/// Unlocking keeps the lock's values; locking copies the shared zoom and density into it.
Settings toggledLock(Settings settings);

bool canZoomOut(double zoom);
bool canZoomIn(double zoom);
/// "59%".
std::string percentText(double zoom);

}  // namespace fw::GraphZoom
