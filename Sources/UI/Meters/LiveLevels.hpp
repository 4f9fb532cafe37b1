// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "Foundation/Subscription.hpp"

namespace fw {

class LevelModel;
class MeterWatch;

/// Where a card's levels come from: the patch's level model and the function that picks the card's
/// channel levels out of it.
struct LevelSource {
    LevelModel* model = nullptr;
    std::function<std::vector<float>(const LevelModel&)> compute;
};

/// Calls `changed` after every change of the model's levels; the subscriptions end the observation.
std::vector<Subscription> observeLevels(LevelModel& model, std::function<void()> changed);

/// Holds the part of a view that shows levels: observes only the patch's level model, so a meter tick
/// refreshes only the meters (through `refresh`), and counts itself as a meter view while it is on
/// screen (from showing until hiding or going, however often).
/// Thread: GUI thread.
class LiveLevels final : public QWidget {
public:
    using Refresh = std::function<void(const LevelModel&)>;

    /// `content` becomes the wrapper's child and fills it; `refresh` runs at once and on every change
    /// of the model's levels.
    LiveLevels(LevelModel& model, QWidget* content, Refresh refresh, QWidget* parent = nullptr,
               MeterWatch* meters = nullptr);
    ~LiveLevels() override;

    bool isCounted() const noexcept { return counted_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setCounted(bool counted);

    LevelModel& model_;
    Refresh refresh_;
    MeterWatch& meters_;
    bool counted_ = false;
    std::vector<Subscription> subscriptions_;
};

}  // namespace fw
