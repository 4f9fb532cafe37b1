// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/MenuBarMeter.hpp"

#include <QVBoxLayout>

#include "App/PatchModel/LevelModel.hpp"
#include "UI/Meters/LiveLevels.hpp"

namespace fw {

// Puts a fader in a widget and gives it a model computed anew on each level tick and each
// refresh(). The closure already runs in this constructor, before the caller has the new pointer,
// so it must not rely on it.
MenuBarMeter::MenuBarMeter(LevelModel& levels, int height, Compute compute, QWidget* parent)
    : QWidget(parent), levels_(levels), compute_(std::move(compute)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fader_ = new HorizontalMeterVolume({}, this);
    fader_->setFixedHeight(height);
    fader_->setMinimumWidth(24);
    layout->addWidget(fader_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refresh();
    // Comes after fader_ is made, since refresh() writes to it.
    subscriptions_ = observeLevels(levels_, [this] { refresh(); });
}

void MenuBarMeter::refresh() { fader_->setModel(compute_(levels_)); }

}  // namespace fw
