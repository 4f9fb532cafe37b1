// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "UI/Meters/MeterStrip.hpp"

class QWidget;

namespace fw {

class LevelModel;
class LiveLevels;
class MeterStripView;

/// The live meter of a card: a vertical or horizontal meter-and-volume strip that follows only the
/// patch's level model, picks its levels from it at every tick, and takes new volumes, callbacks and
/// levels rule in place, so a drag on it goes on while the card changes.
/// Thread: GUI thread.
class CardMeter {
public:
    struct Model {
        /// The strip without levels and labels.
        MeterStripModel strip;
        bool horizontal = false;
        /// The vertical strip's width.
        double width = 38;
        std::function<std::vector<float>(const LevelModel&)> levels;
        /// The channel labels for a number of levels; none: no labels.
        std::function<std::vector<std::string>(std::size_t)> labels;
        std::string help;
    };

    explicit CardMeter(LevelModel& levels) : levels_(levels) {}

    /// Shows `model`; answers the widget to place when one was made (first time, or the direction or
    /// width changed), else null.
    QWidget* show(Model model);
    /// Shows `model` in `container`: a meter made anew takes the place of the one before, which goes.
    void showIn(Model model, QWidget& container);
    QWidget* widget() const;
    MeterStripView* strip() const noexcept { return strip_; }

private:
    void refresh(const LevelModel& model);

    LevelModel& levels_;
    Model model_;
    LiveLevels* live_ = nullptr;
    MeterStripView* strip_ = nullptr;
};

}  // namespace fw
