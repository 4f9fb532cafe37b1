// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "Foundation/Subscription.hpp"
#include "UI/Meters/HorizontalMeterVolume.hpp"

namespace fw {

class LevelModel;

/// A meter-fader of the menu-bar panel: the only part of a row that follows the patch's levels, so a
/// level tick redraws the meter alone. The row calls refresh() after its patch changed. It is not a
/// meter view of its own: the open panel counts once for all of them.
/// Thread: GUI thread.
class MenuBarMeter final : public QWidget {
public:
    /// The fader's whole model, from the patch (read by the closure) and its levels.
    using Compute = std::function<HorizontalMeterVolume::Model(const LevelModel&)>;

    MenuBarMeter(LevelModel& levels, int height, Compute compute, QWidget* parent = nullptr);

    void refresh();
    HorizontalMeterVolume& fader() noexcept { return *fader_; }

private:
    LevelModel& levels_;
    Compute compute_;
    HorizontalMeterVolume* fader_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace fw
