// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <vector>

#include "Foundation/Subscription.hpp"

class QAbstractButton;
class QGridLayout;

namespace fw {

class DevicesStore;

/// The scenarios of the menu-bar panel: the caption "SZENE" over a grid of tiles (columns at least 92
/// points wide), the active one in the accent, and a divider; nothing at all without scenarios. A tile
/// switches to its scenario.
/// Thread: GUI thread.
class ScenarioMenuRow final : public QWidget {
public:
    static constexpr int minimumTileWidth = 92;
    static constexpr int spacing = 6;

    explicit ScenarioMenuRow(DevicesStore& devices, QWidget* parent = nullptr);

    const std::vector<QAbstractButton*>& tiles() const noexcept { return tiles_; }
    /// How many columns fit into `width` (at least one).
    static int columns(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void place();

    DevicesStore& devices_;
    QGridLayout* grid_;
    std::vector<QAbstractButton*> tiles_;
    int placedColumns_ = 0;
    Subscription scenariosChanged_;
    Subscription activeChanged_;
};

}  // namespace fw
