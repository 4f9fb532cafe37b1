// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Meters/LiveLevels.hpp"

#include <QShowEvent>
#include <QVBoxLayout>

#include "App/PatchModel/LevelModel.hpp"
#include "UI/Meters/MeterWatch.hpp"

namespace fw {

LiveLevels::LiveLevels(LevelModel& model, QWidget* content, Refresh refresh, QWidget* parent, MeterWatch* meters)
    : QWidget(parent), model_(model), refresh_(std::move(refresh)), meters_(meters ? *meters : MeterWatch::shared()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    const auto changed = [this](const auto&) { refresh_(model_); };
    subscriptions_.push_back(model_.sourceLevelsChanged.connect(changed));
    subscriptions_.push_back(model_.sinkLevelsChanged.connect(changed));
    subscriptions_.push_back(model_.outputLevelsChanged.connect(changed));
    subscriptions_.push_back(model_.outputPreLevelsChanged.connect(changed));
    subscriptions_.push_back(model_.outputLevelChanged.connect(changed));
    refresh_(model_);
}

LiveLevels::~LiveLevels() { setCounted(false); }

void LiveLevels::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) setCounted(true);
}

void LiveLevels::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) setCounted(false);
}

void LiveLevels::setCounted(bool counted) {
    if (counted == counted_) return;
    counted_ = counted;
    if (counted)
        meters_.registerMeterView();
    else
        meters_.unregisterMeterView();
}

}  // namespace fw
