// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/EffectEditors/BuiltInAUPresets.hpp"
#include "AudioUnits/AUAudioUnitPreset.hpp"
#include "AudioUnits/AUViewController.hpp"

namespace fw {
class AudioUnit;
class AUParameter;
struct CuratedFilter;
}  // namespace fw

/// The rules of the effect editors, without a screen: texts, slider scales, sizes, the preset menu's
/// make-up, the curated knob and the A/B hold. The widgets of this folder paint what these say.
namespace fw::EffectEditorRules {

using Size = AUViewController::Size;

// --- Generic parameter sliders ----------------------------------------------------------------------------

/// Steps of a parameter slider: fine enough for every range a unit names.
inline constexpr int sliderSteps = 10000;

/// The value text of a parameter row: two decimals, then a space and the unit's name when it has one
/// ("-6.00 dB", "0.50").
std::string parameterValueText(float value, const std::optional<std::string>& unitName);
/// Whether a parameter gets a slider: only over a range whose maximum lies above its minimum.
bool hasSlider(const AUParameter& parameter);
/// The slider step of a value, and the value of a slider step, over the parameter's range.
int sliderPosition(float value, float minimum, float maximum);
float sliderValue(int position, float minimum, float maximum);

// --- Sizes of hosted editors and editor windows -----------------------------------------------------------

struct HostedSize {
    /// The size the hosted view is laid out for (its width is left to the surrounding layout).
    Size content;
    /// The height the editor's host takes.
    double frameHeight;
    /// The width the editor would like its panel to have.
    double desiredWidth;
};
/// How an embedding view sizes a unit's view from its preferred and fitting sizes, and the drawer's fixed
/// height when it has one: 320 × 240 for a view without a size, a height between 140 and 760 points, never
/// announced narrower than 620 points.
HostedSize hostedSize(Size preferred, Size fitting, std::optional<double> fixedHeight);
/// The content size of a new editor window: the preferred size when it is at least 40 × 40, else 380 × 300
/// for a view that fits in under 200 points; none keeps the size the window took from the view.
std::optional<Size> editorWindowSize(Size preferred, double fittingWidth);

// --- Drawer controls --------------------------------------------------------------------------------------

inline constexpr int drawerLabelWidth = 112;
inline constexpr int drawerControlMinimumWidth = 120;
inline constexpr int drawerValueWidth = 56;
inline constexpr int drawerRowSpacing = 10;
/// Whether a drawer row of `width` points shows label, control and value on one line (else two).
bool drawerRowFitsOneLine(int width, bool hasValue);

// --- Curated one-knob panel -------------------------------------------------------------------------------

/// Writes the parameters the knob position `position` stands for into the unit; addresses the unit lacks
/// are passed over, a unit without parameters is left alone.
void applyMacro(const CuratedFilter& curated, AudioUnit& unit, double position);
/// The knob position the unit's read-back parameter stands for; none when the unit lacks it (the knob then
/// stays where it is).
std::optional<double> readBackMacro(const CuratedFilter& curated, const AudioUnit& unit);

// --- Preset menu ------------------------------------------------------------------------------------------

/// The menu of the preset button, top to bottom. Sections without entries are left out.
struct PresetMenu {
    std::vector<BuiltInAUPresets::Vorlage> vorlagen;  ///< "Vorlagen"
    std::vector<AUAudioUnitPreset> factoryPresets;    ///< "Werks-Presets"
    std::vector<std::string> userPresets;             ///< "Meine Presets" and "Preset löschen"
};
PresetMenu presetMenu(const AudioUnit& unit, const std::vector<std::string>& userPresets);

/// The name the save dialog stores a preset under: the field without white space at its ends; none when
/// nothing is left.
std::optional<std::string> presetNameToSave(std::string_view field);
/// Why the preset store would not take the name, for the message that refuses it; none when it would.
std::optional<std::string> presetNameRefusal(std::string_view name);
/// The message of a save that wrote nothing, with the store's reason.
std::string presetSaveFailure(std::string_view name, std::string_view reason);
/// The message of an export that wrote nothing: the chosen file's name and the store's reason.
std::string presetExportFailure(std::string_view fileName, std::string_view reason);

// --- A/B hold ---------------------------------------------------------------------------------------------

/// The A/B button's hold: a press bypasses the effect once however the pointer moves, the release restores
/// it. A hold still pressed when the editor goes away is released then, so the effect never stays off.
class ABHold {
public:
    explicit ABHold(std::function<void(bool)> holdBypass) : holdBypass_(std::move(holdBypass)) {}
    ~ABHold() { release(); }
    ABHold(const ABHold&) = delete;
    ABHold& operator=(const ABHold&) = delete;

    bool isHeld() const noexcept { return held_; }
    /// Every move of the press; only the first bypasses.
    void press();
    void release();

private:
    std::function<void(bool)> holdBypass_;
    bool held_ = false;
};

}  // namespace fw::EffectEditorRules
