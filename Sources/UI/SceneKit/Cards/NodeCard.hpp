// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UI/SceneKit/Cards/EndpointCardValues.hpp"

namespace fw {

/// The body of a source card: what the card shows given as plain values and callbacks, turned into
/// what the shell and its slots draw. It reads no store; the source card computes the inputs and
/// turns the callbacks into store operations. Labelled as an input throughout.
namespace NodeCard {

struct Input {
    std::string title;
    /// Shown when no custom symbol is set.
    std::string symbol;
    std::optional<QColor> appTint;
    /// A program's id: its icon fills the tile unless a custom symbol is set.
    std::optional<std::string> bundleID;
    bool isOn = false;
    std::function<std::vector<float>(const LevelModel&)> levels;
    std::optional<std::string> subtitle;
    std::function<void()> onToggle;
    bool horizontalMeter = false;
    bool hasDragProvider = false;
    /// Present when the card has a mute: its state and its toggle.
    std::optional<PlayThruButton::Binding> muted;
    std::optional<PlayThruButton::Binding> playThru;
    std::function<void()> onRemove;
    std::optional<std::string> inPort;
    std::optional<std::string> outPort;
    /// None: lit while `isOn`.
    std::optional<bool> meterOn;
    std::vector<double> meterLineFracs;
    std::vector<double> meterColorScales;
    std::vector<std::string> volumeTexts;
    std::vector<std::string> volumeDBTexts;
    /// What the meter's fader turns, its gain being the fader's position.
    HeldGain fader;
    std::optional<std::string> meterHelp;
    bool meterSplit = false;
    std::function<void()> onMeterAltToggle;
    std::shared_ptr<HardwareDSPStatusModel> hardwareDSP;
    bool showMissingWarning = false;
    std::vector<AudioDevice> missingReplacements;
    MissingDeviceWarning::OnReplace onReplace;
    std::optional<std::string> tintKey;
    ChoiceHandler onTintChange;
    std::optional<std::string> customSymbol;
    ChoiceHandler onIconChange;
    bool missing = false;
    bool collapsed = false;
    std::function<void()> onOpenSettings;
    bool settingsSelected = false;
    GraphCardDensity density = GraphCardDensity::full;
    std::optional<std::string> duckKey;
};

/// The custom symbol, else the symbol.
std::string effectiveSymbol(const Input& input);
/// The effective symbol names a microphone (contains "mic").
bool isMicrophone(const Input& input);

EndpointCardValues values(const Input& input);

}  // namespace NodeCard
}  // namespace fw
