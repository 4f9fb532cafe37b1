// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "UI/SceneKit/Cards/CardMeter.hpp"
#include "UI/SceneKit/Cards/EndpointCardValues.hpp"
#include "UI/SceneKit/Cards/GraphCardShellItem.hpp"

class QHBoxLayout;

namespace fw {

class CardIconTile;
class CardPillButton;
class GraphCardStatusModule;
class HardwareDSPCardBadge;
class MarqueeText;
class MissingDeviceWarning;
class PlayThruButton;

/// A source or output card in the graph's scene: the shell filled with the endpoint card's icon tile,
/// ticker title, status tile, status pills, missing-device warning, play-through switch and live meter,
/// all showing `EndpointCardValues`. The widgets are made once and given new values in place, so a
/// change keeps the pointer's hover and a running drag; they are made again only when the density or
/// the meter's direction changes.
/// Thread: GUI thread.
class EndpointCardItem : public GraphCardShellItem {
public:
    explicit EndpointCardItem(LevelModel& levels, QGraphicsItem* parent = nullptr);
    ~EndpointCardItem() override;

    /// Shows `values`.
    void show(const EndpointCardValues& values);
    const EndpointCardValues& values() const noexcept { return values_; }

    // The parts, for tests.
    CardIconTile* iconTile() const noexcept { return tile_; }
    MarqueeText* titleText() const noexcept { return title_; }
    GraphCardStatusModule* statusModule() const noexcept { return module_; }
    MissingDeviceWarning* missingWarning() const noexcept { return warning_; }
    PlayThruButton* playThruButton() const noexcept { return playThru_; }
    MeterStripView* meter() const noexcept { return meter_.strip(); }
    const std::vector<CardPillButton*>& pills() const noexcept { return pills_; }

private:
    void showStatusAccessory(const EndpointCardValues& values);
    void showAccessory(const EndpointCardValues& values);
    void showMeter(const EndpointCardValues& values);

    LevelModel& levels_;
    EndpointCardValues values_;
    bool shown_ = false;

    CardIconTile* tile_ = nullptr;
    MarqueeText* title_ = nullptr;
    GraphCardStatusModule* module_ = nullptr;
    QWidget* statusRow_ = nullptr;
    HardwareDSPCardBadge* dspBadge_ = nullptr;
    HardwareDSPStatusModel* dspModel_ = nullptr;
    std::optional<std::string> duckKey_;
    bool duckPillFirst_ = false;
    std::vector<CardPillButton*> pills_;
    QWidget* accessoryRow_ = nullptr;
    MissingDeviceWarning* warning_ = nullptr;
    PlayThruButton* playThru_ = nullptr;
    CardMeter meter_;
};

}  // namespace fw
