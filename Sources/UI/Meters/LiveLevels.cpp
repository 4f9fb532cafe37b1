// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Meters/LiveLevels.hpp"

#include <QShowEvent>
#include <QVBoxLayout>

#include "App/PatchModel/LevelModel.hpp"
#include "UI/Meters/MeterWatch.hpp"

namespace fw {

// Connects one callback to five level signals and wraps it in a widget that refreshes its content
// on each of them. The same widget registers with the meter watch when shown and unregisters when
// hidden or destroyed. The signals' payload is ignored: refresh gets the whole model and reads
// what it needs.
std::vector<Subscription> observeLevels(LevelModel& model, std::function<void()> changed) {
    const auto forward = [changed = std::move(changed)](const auto&) { changed(); };
    std::vector<Subscription> subscriptions;
    subscriptions.push_back(model.sourceLevelsChanged.connect(forward));
    subscriptions.push_back(model.sinkLevelsChanged.connect(forward));
    subscriptions.push_back(model.outputLevelsChanged.connect(forward));
    subscriptions.push_back(model.outputPreLevelsChanged.connect(forward));
    subscriptions.push_back(model.outputLevelChanged.connect(forward));
    return subscriptions;
}

LiveLevels::LiveLevels(LevelModel& model, QWidget* content, Refresh refresh, QWidget* parent, MeterWatch* meters)
    : QWidget(parent), model_(model), refresh_(std::move(refresh)), meters_(meters ? *meters : MeterWatch::shared()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    subscriptions_ = observeLevels(model_, [this] { refresh_(model_); });
    refresh_(model_);
}

// A destructor can't count on hideEvent, as Qt's own teardown runs after this class's part is
// gone, so the count is given back here.
LiveLevels::~LiveLevels() { setCounted(false); }

void LiveLevels::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example on minimising, and leave the
    // count as it is.
    if (!event->spontaneous()) setCounted(true);
}

void LiveLevels::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) setCounted(false);
}

void LiveLevels::setCounted(bool counted) {
    // Repeated shows or hides stop here, which keeps every register paired with one unregister.
    if (counted == counted_) return;
    counted_ = counted;
    if (counted)
        meters_.registerMeterView();
    else
        meters_.unregisterMeterView();
}

}  // namespace fw
