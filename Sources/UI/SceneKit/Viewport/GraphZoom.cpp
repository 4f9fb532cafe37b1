// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Viewport/GraphZoom.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/UserDefaults.hpp"

namespace fw::GraphZoom {
namespace {

// Works out which zoom the flow graph shows, how large it is drawn, and how a step or the view
// lock changes the stored settings. The rules work on Settings values: stepped and toggledLock
// take a copy and return the changed one. read and write alone touch the defaults, and write needs
// the earlier copy to tell what changed. stepped starts from what fitted returns, so it needs the
// same two widths the shown zoom was made from.
constexpr double fitMinimum = 0.35, fitMaximum = 1.0;

}  // namespace

Settings Settings::read(const UserDefaults& defaults) {
    Settings s;
    s.uiZoom = defaults.doubleValue(uiZoomKey).value_or(1.0);
    s.autoFit = defaults.boolValue(autoFitKey).value_or(true);
    s.viewLocked = defaults.boolValue(viewLockedKey).value_or(false);
    s.lockZoom = defaults.doubleValue(lockZoomKey).value_or(1.0);
    s.cardDensity = defaults.stringValue(densityKey);
    s.lockDensity = defaults.stringValue(lockDensityKey);
    return s;
}

void Settings::write(UserDefaults& defaults, const Settings& before) const {
    if (uiZoom != before.uiZoom) defaults.set(uiZoomKey, uiZoom);
    if (lockZoom != before.lockZoom) defaults.set(lockZoomKey, lockZoom);
    if (lockDensity != before.lockDensity && lockDensity) defaults.set(lockDensityKey, *lockDensity);
    if (autoFit != before.autoFit) defaults.set(autoFitKey, autoFit);
    if (viewLocked != before.viewLocked) defaults.set(viewLockedKey, viewLocked);
}

// A viewport of 1000 over content 2000 wide gives 1000 / (2000 × 0.85) = 0.588, shown as 59%.
// Content 1000 wide would give 1.18 and is held at 1.0, so fitting never enlarges past 100%.
double fitted(const Settings& settings, double naturalWidth, double viewportWidth) {
    if (settings.autoFit && naturalWidth > 0 && viewportWidth > 0)
        return std::clamp(viewportWidth / (naturalWidth * displayFactor), fitMinimum, fitMaximum);
    return settings.viewLocked ? settings.lockZoom : settings.uiZoom;
}

double drawScale(double zoom) { return std::max(zoom * displayFactor, 0.1); }

std::size_t nearestStep(double zoom) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < steps.size(); ++i)
        if (std::abs(steps[i] - zoom) < std::abs(steps[best] - zoom)) best = i;
    return best;
}

Settings stepped(Settings settings, int delta, double naturalWidth, double viewportWidth) {
    // Taken before auto-fit is cleared, since afterwards fitted would return a stored zoom and not
    // the one on screen. From a fitted 0.59 the nearest step is 0.6, so one step in stores 0.7 and
    // one step out 0.5.
    const double now = fitted(settings, naturalWidth, viewportWidth);
    settings.autoFit = false;
    // Reckoned in int, because index 0 with a delta of -1 would wrap around in size_t before the
    // clamp could hold it.
    const auto index = std::clamp(static_cast<int>(nearestStep(now)) + delta, 0, static_cast<int>(steps.size()) - 1);
    (settings.viewLocked ? settings.lockZoom : settings.uiZoom) = steps[static_cast<std::size_t>(index)];
    return settings;
}

Settings toggledLock(Settings settings) {
    // The copies are made on the way into the lock only, so the graph keeps its look at that
    // moment when auto-fit is off.
    if (!settings.viewLocked) {
        settings.lockZoom = settings.uiZoom;
        settings.lockDensity = settings.cardDensity;
    }
    settings.viewLocked = !settings.viewLocked;
    return settings;
}

bool canZoomOut(double zoom) { return zoom > steps.front(); }
bool canZoomIn(double zoom) { return zoom < steps.back(); }

std::string percentText(double zoom) { return std::to_string(std::lround(zoom * 100)) + "%"; }

}  // namespace fw::GraphZoom
