// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "App/PatchModel/DuckBadge.hpp"
#include "Foundation/Subscription.hpp"

namespace fw {

class LevelModel;

/// The ducking pill of one element: "⇣ −12 dB · Mikro" while a rule lowers it, a small symbol while a
/// rule targets it without lowering it, and nothing — taking no room — while no rule does. It follows
/// only its patch's badge map, never the meters.
/// Thread: GUI thread.
class DuckBadgePill final : public QWidget {
public:
    DuckBadgePill(LevelModel& levels, std::string key, QWidget* parent = nullptr);

    const std::optional<DuckBadge>& badge() const noexcept { return badge_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    LevelModel& levels_;
    std::string key_;
    std::optional<DuckBadge> badge_;
    Subscription badgesChanged_;
};

}  // namespace fw
