// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UI/Controls/GraphCardStatusModule.hpp"
#include "UI/Controls/PlayThruButton.hpp"
#include "UI/Menus/TintAndIconMenus.hpp"
#include "UI/Meters/HeldGain.hpp"
#include "UI/Meters/MeterStrip.hpp"
#include "UI/SceneKit/Cards/GraphCardMetrics.hpp"
#include "UI/SceneKit/Cards/MissingDeviceWarning.hpp"

namespace fw {

class HardwareDSPStatusModel;
class LevelModel;

/// The square picture at the head of a card.
struct CardTile {
    /// The program's icon (`bundleID`) on its tint, or else a symbol on a filled square.
    enum class Kind { symbol, program };
    Kind kind = Kind::symbol;
    /// The square's fill: under the symbol, or (red) under a missing program's greyed icon.
    QColor fill;
    std::string symbol;
    QColor symbolColor;
    /// The symbol's side: min(side × fraction, maximum).
    double symbolFraction = 0.48;
    double symbolMaximum = 34;
    // Program tiles.
    std::optional<std::string> bundleID;
    QColor programTint;
    bool greyed = false;

    /// The symbol's side on a tile of `side` points.
    double symbolSide(double side) const;
    friend bool operator==(const CardTile&, const CardTile&) = default;
};

/// A pill button of a card's status row: the output's "48 kHz" and "Exklusiv".
struct CardPill {
    std::string text;
    QColor textColor;
    QColor fill;
    QColor outline;
    std::string help;
    std::function<void()> action;
};

/// Everything one source or output card shows and whom its controls call: what the shell, its slots and
/// its meter need, derived from the card's inputs. Missing actions hide their controls.
struct EndpointCardValues {
    // The shell.
    std::string title;
    std::string subtitle;
    std::string subtitleSymbol;
    std::string minimalValue;
    bool isOn = false;
    bool missing = false;
    GraphCardDensity density = GraphCardDensity::full;
    GraphCardMeterPlacement meterPlacement = GraphCardMeterPlacement::trailing;
    std::string removeHelp;
    std::function<void()> onToggle;
    std::function<void()> onRemove;
    std::function<void()> onOpenSettings;
    bool settingsSelected = false;
    /// This card's key among the ducking badges; none: no ducking display.
    std::optional<std::string> duckKey;

    // The slots.
    CardTile tile;
    std::optional<std::string> tintKey;
    ChoiceHandler onTintChange;
    std::optional<std::string> customSymbol;
    ChoiceHandler onIconChange;
    GraphCardStatusModule::Model module;
    std::shared_ptr<HardwareDSPStatusModel> hardwareDSP;
    std::vector<CardPill> pills;
    /// The ducking pill sits among the status accessories; the output card puts it first.
    bool duckPillFirst = false;
    std::optional<MissingDeviceWarning::Model> missingWarning;
    std::optional<PlayThruButton::Binding> playThru;

    // The meter: its model without levels and labels, which come from the level model at every tick.
    MeterStripModel meter;
    /// What the meter's fader turns: the card's item binds it to the meter, holding a drag's place (the
    /// fader's position, which the line shows) while it lasts.
    HeldGain fader;
    bool horizontalMeter = false;
    std::string meterHelp;
    std::function<std::vector<float>(const LevelModel&)> levels;
    /// "M" for one level, else "L" and "R"; outputs always "L" and "R".
    bool monoLabel = true;

    // The cable ports: an anchor 3 points outside the top-left (input) and bottom-left (output)
    // corners, `portX` in from the left; the card's bounds are each port's zone.
    std::optional<std::string> inPort;
    std::optional<std::string> outPort;
    double portX = 19;
    double forkGap = 10.25;
};

/// How the host shows an endpoint card.
struct EndpointCardContext {
    /// The meter below the card (the graph flows to the right) instead of beside it.
    bool horizontalMeter = false;
    bool hasDragProvider = false;
    std::function<void()> onOpenSettings;
    bool settingsSelected = false;
    GraphCardDensity density = GraphCardDensity::full;
};

/// The ports' distance from the left edge and fork gap: 40 and 20.75 on a collapsed card, else 21.5 and
/// 11.5 with the meter below, 19 and 10.25 with the meter beside.
struct PortGeometry {
    double x;
    double forkGap;
    static PortGeometry of(bool collapsed, bool horizontalMeter);
};

/// The channel labels of a meter showing `count` levels.
std::vector<std::string> meterLabels(std::size_t count, bool monoLabel);

}  // namespace fw
