// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QVariantAnimation>
#include <functional>

#include "UI/Controls/CardIconButton.hpp"
#include "UI/Controls/GraphIconPressStyle.hpp"

namespace fw {

/// The round gear that opens a card's settings in the inspector: each click turns it a further 45°
/// (a spring of 0.28 s) and then calls `action` once; its ring is blue while the settings it opens are
/// shown. Presses shrink it (GraphIconPressStyle); hovering grows it to 1.035.
/// Thread: GUI thread.
class GraphSettingsButton final : public CardIconButton {
public:
    explicit GraphSettingsButton(std::function<void()> action, bool isSelected = false, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const noexcept { return selected_; }
    /// The turn the gear is heading for, in degrees; only ever grows.
    double rotation() const noexcept { return rotation_; }

    static constexpr double diameter = 38;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_;
    double rotation_ = 0;
    QVariantAnimation turn_;
    GraphIconPressStyle press_;
};

}  // namespace fw
