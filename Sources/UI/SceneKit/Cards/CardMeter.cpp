// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/CardMeter.hpp"

#include "UI/Foundation/QtText.hpp"
#include "UI/Meters/LiveLevels.hpp"
#include "UI/Meters/MeterStripView.hpp"

namespace fw {

QWidget* CardMeter::show(Model model) {
    const bool rebuild = !live_ || model.horizontal != model_.horizontal || model.width != model_.width;
    model_ = std::move(model);
    QWidget* made = nullptr;
    if (rebuild) {
        if (model_.horizontal)
            strip_ = new HorizontalMeterVolumeStack(model_.strip);
        else
            strip_ = new MeterVolumeStack(model_.strip, model_.width);
        // The card deletes the old one with its slot.
        live_ = new LiveLevels(levels_, strip_, [this](const LevelModel& levels) { refresh(levels); });
        made = live_;
    }
    live_->setToolTip(qs(model_.help));
    refresh(levels_);
    return made;
}

void CardMeter::showIn(Model model, QWidget& container) {
    QWidget* before = live_;
    QWidget* made = show(std::move(model));
    if (!made) return;
    if (before) {
        // Hidden now, freed after the event at hand, which may be one of its own.
        before->hide();
        before->deleteLater();
    }
    made->setParent(&container);
    made->show();
}

QWidget* CardMeter::widget() const {
    return live_;
}

void CardMeter::refresh(const LevelModel& levels) {
    if (!strip_) return;
    MeterStripModel strip = model_.strip;
    strip.levels = model_.levels ? model_.levels(levels) : std::vector<float>{};
    if (model_.labels) strip.labels = model_.labels(strip.levels.size());
    strip_->setModel(std::move(strip));
}

}  // namespace fw
