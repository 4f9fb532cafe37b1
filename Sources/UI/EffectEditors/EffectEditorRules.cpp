// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/EffectEditors/EffectEditorRules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "App/EffectEditors/AUPresetStore.hpp"
#include "App/PatchModel/CuratedFilter.hpp"
#include "AudioUnits/AUParameterTree.hpp"
#include "AudioUnits/AudioUnit.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/TextCompare.hpp"

namespace fw::EffectEditorRules {

// Works out texts, slider positions, sizes and preset messages for the effect editors without
// touching a widget. The free functions share no state: the slider pair converts between a float
// range and 0 to 10000 steps, and the macro pair goes through the curated filter and the unit's
// parameter tree. ABHold alone keeps state, and calls its callback only when that changes.
std::string parameterValueText(float value, const std::optional<std::string>& unitName) {
    std::string text = fmt::format("{:.2f}", value);
    if (unitName && !unitName->empty()) text += " " + *unitName;
    return text;
}

bool hasSlider(const AUParameter& parameter) { return parameter.maxValue() > parameter.minValue(); }

int sliderPosition(float value, float minimum, float maximum) {
    // Written as a negation so that a NaN bound is caught too, along with an empty or reversed
    // range.
    if (!(maximum > minimum) || !std::isfinite(value)) return 0;
    // Computed in double: -6 in a range of -60 to 0 is a share of 0.9, step 9000. Values outside
    // the range are clamped to its ends.
    const double share = (static_cast<double>(value) - minimum) / (static_cast<double>(maximum) - minimum);
    return static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * sliderSteps));
}

float sliderValue(int position, float minimum, float maximum) {
    if (position >= sliderSteps) return maximum;  // the ends are exact, whatever the rounding between
    if (position <= 0) return minimum;
    // The inverse of sliderPosition: step 9000 over -60 to 0 gives -6.
    return static_cast<float>(minimum + (static_cast<double>(maximum) - minimum) * position / sliderSteps);
}

HostedSize hostedSize(Size preferred, Size fitting, std::optional<double> fixedHeight) {
    double width = std::max(preferred.width, fitting.width);
    if (width <= 40) width = 320;
    double height = std::max(preferred.height, fitting.height);
    if (height <= 40) height = 240;
    const double fixed = fixedHeight.value_or(140);
    // The fixed height is a floor that may exceed 760. A 500 × 900 view without one gets a frame
    // height of 760 and a desired width of 620, while its content stays 500 × 900.
    return {{width, height}, std::max(fixed, std::min(std::max(height, 140.0), 760.0)), std::max(width, 620.0)};
}

std::optional<Size> editorWindowSize(Size preferred, double fittingWidth) {
    // Both sides must reach 40: a preferred 30 × 500 is passed over, and the fitting width
    // decides.
    if (preferred.width >= 40 && preferred.height >= 40) return preferred;
    if (fittingWidth < 200) return Size{380, 300};
    return std::nullopt;
}

bool drawerRowFitsOneLine(int width, bool hasValue) {
    // Comes to 242 points without a value and 308 with one.
    int needed = drawerLabelWidth + drawerRowSpacing + drawerControlMinimumWidth;
    if (hasValue) needed += drawerRowSpacing + drawerValueWidth;
    return width >= needed;
}

void applyMacro(const CuratedFilter& curated, AudioUnit& unit, double position) {
    const auto tree = unit.parameterTree();
    if (!tree) return;
    CuratedFilter::write(curated.macro.apply(position), *tree);
}

std::optional<double> readBackMacro(const CuratedFilter& curated, const AudioUnit& unit) {
    const auto tree = unit.parameterTree();
    if (!tree) return std::nullopt;
    const AUParameter* parameter = tree->parameterWithAddress(curated.macro.readAddress);
    if (!parameter) return std::nullopt;
    return curated.macro.readBack(parameter->value());
}

PresetMenu presetMenu(const AudioUnit& unit, const std::vector<std::string>& userPresets) {
    return {BuiltInAUPresets::vorlagen(unit), unit.factoryPresets(), userPresets};
}

std::optional<std::string> presetNameToSave(std::string_view field) {
    // White space inside the name stays.
    std::string name = trimmingWhitespace(field);
    if (name.empty()) return std::nullopt;
    return name;
}

std::optional<std::string> presetNameRefusal(std::string_view name) {
    if (AUPresetStore::isValidName(name)) return std::nullopt;
    // The length is counted in bytes, so an umlaut in UTF-8 counts twice. Other refusals share the
    // message below.
    if (name.size() > AUPresetStore::maxNameBytes)
        return localized("Dieser Preset-Name ist zu lang für einen Dateinamen — bitte kürzen.");
    return localized("Ein Preset-Name darf keinen „/“ enthalten und nicht „.“ oder „..“ sein.");
}

std::string presetSaveFailure(std::string_view name, std::string_view reason) {
    return localizedFormat("Das Preset „%s“ wurde nicht gespeichert — %s.", std::string(name), std::string(reason));
}

std::string presetExportFailure(std::string_view fileName, std::string_view reason) {
    return localizedFormat("Das Preset „%s“ wurde nicht exportiert — %s.", std::string(fileName), std::string(reason));
}

void ABHold::press() {
    if (held_) return;
    // Set before the callback, so a press made from within it returns at once.
    held_ = true;
    holdBypass_(true);
}

void ABHold::release() {
    // Lets the destructor call release() freely: after an ordinary release the callback does not
    // run a second time.
    if (!held_) return;
    held_ = false;
    holdBypass_(false);
}

}  // namespace fw::EffectEditorRules
