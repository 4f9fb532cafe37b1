// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "UI/SceneKit/Cards/EndpointCardValues.hpp"

namespace fw {

/// The body of an output card (a hardware output, an AirPlay speaker or the patch's own device): the
/// endpoint card's pattern plus the output's own controls — the 48 kHz and exclusive pills, the AirPlay
/// status, the silent monitor's warning and the per-channel volumes. Plain values and callbacks in,
/// what the shell draws out.
namespace OutputCard {

/// A value the card shows and writes back.
struct FloatBinding {
    std::function<float()> get;
    std::function<void(float)> set;
};

struct Input {
    /// The output's mix gain in the patch, when it has one.
    std::optional<FloatBinding> mixGain;
    std::optional<AudioDevice> device;
    std::string fallbackName;
    bool isOn = false;
    bool running = false;
    std::function<std::vector<float>(const LevelModel&)> levels;
    std::string inPort;
    std::function<void()> onToggle;
    bool horizontalMeter = false;
    bool hasDragProvider = false;
    std::function<void()> onRemove;
    /// 0…1, linear.
    FloatBinding volume;
    bool supportsVolume = false;
    PlayThruButton::Binding muted;
    bool showMissingWarning = false;
    std::vector<AudioDevice> missingReplacements;
    MissingDeviceWarning::OnReplace onReplace;
    QColor tint;
    std::optional<std::string> tintKey;
    ChoiceHandler onTintChange;
    std::optional<std::string> customSymbol;
    ChoiceHandler onIconChange;
    std::function<void()> onOpenSettings;
    bool settingsSelected = false;
    bool showHoldControl = false;
    bool holdRate = false;
    std::function<void()> onToggleHold;
    bool showExclusiveControl = false;
    bool exclusive = false;
    std::function<void()> onToggleExclusive;
    /// Set only for AirPlay outputs.
    std::optional<std::string> airPlayStatus;
    /// An AirPlay output that gave up and does not try again by itself for now: the pill's help says
    /// when it would, and its click tries at once.
    std::optional<std::string> airPlayRetryHelp;
    std::function<void()> onRetryAirPlay;
    bool hardwareUnreachable = false;
    bool split = false;
    bool splitSupported = false;
    std::vector<float> channelVolumes;
    std::function<void()> onAltToggle;
    /// What the meter's fader turns, its gain being the fader's position: the volume, or a channel's in
    /// channel view.
    HeldGain fader;
    bool collapsed = false;
    GraphCardDensity density = GraphCardDensity::full;
    std::optional<std::string> duckKey;
};

/// Split requested and possible, with at least two channel volumes.
bool isChannelView(const Input& input);
/// The module's and the minimal row's value: "L 79% · R 100%" in channel view, else the percent of the
/// volume (of the mix gain when the device has no volume of its own and there is one).
std::string primaryText(const Input& input);
std::string secondaryText(const Input& input);
/// The subtitle and its symbol: a silent monitor, else the AirPlay status, else channels and rate,
/// else "not connected".
std::pair<std::string, std::string> subtitle(const Input& input);

EndpointCardValues values(const Input& input);

}  // namespace OutputCard
}  // namespace fw
