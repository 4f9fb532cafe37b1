// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Sidebar/SidebarOutputRules.hpp"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

#include "App/PatchModel/GainTaper.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::SidebarOutput {

// Turns gain, mute and running state into what the patch row's controls display, and a place on
// the meter back into a gain. GainTaper converts between gain and fader position in both
// directions, so the percent text, the meter line and a drag agree as long as callers pass the
// same taper choice. The functions keep no state.
std::string percentText(float gain, bool linearTaper) {
    return fmt::sprintf("%.0f%%", 100.0 * GainTaper::position(gain, linearTaper));
}

MuteLook muteLook(bool running, bool muted) {
    const std::string_view symbol = muted ? "speaker.slash.fill" : "speaker.wave.2.fill";
    // Symbol and tooltip follow the mute alone, so a stopped patch still shows whether it is
    // muted; only the colours turn grey.
    std::string tooltip = localized(muted ? "Stumm — klick zum Aktivieren" : "Stummschalten");
    if (!running) return {Color::fwMuted(), Color::fwMuted(), symbol, std::move(tooltip)};
    if (muted) return {Color::fwAlert(), Color::fwAlert(), symbol, std::move(tooltip)};
    return {Color::fwRun(), Color::fwPaper(), symbol, std::move(tooltip)};
}

QColor tileSpeakerColor(bool running, bool muted) {
    if (!running) return Color::fwMuted();
    return muted ? Color::fwAlert() : Color::fwRun();
}

std::vector<float> meterLevels(const std::vector<float>& outputLevels, float outputLevel) {
    if (outputLevels.size() >= 2) return {outputLevels[0], outputLevels[1]};
    return {outputLevel, outputLevel};
}

MeterStripModel masterMeter(const MasterMeterState& state) {
    const double position = GainTaper::position(state.gain, state.linearTaper);
    // The colours stop at full scale while the line keeps the true position: position 1.2 gives
    // scale 1.0 and a line at 1.2. Muted gives scale 0 and leaves the line in place.
    const double scale = state.muted ? 0.0 : std::min(position, 1.0);
    MeterStripModel model;
    model.levels = meterLevels(state.outputLevels, state.outputLevel);
    model.on = state.running && !state.muted;
    model.lineFracs = {position};
    model.colorScales = {scale, scale};
    model.lineColor = state.running ? Color::fwAccent() : Color::fwMuted();
    model.enabled = true;  // the gain can be set while the patch is stopped
    model.split = false;
    return model;
}

float gainAt(double fraction, bool linearTaper) {
    // NaN is caught first because clamp would pass it through. Otherwise -0.2 becomes 0 and 1.4
    // becomes 1.
    const double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    return GainTaper::gain(static_cast<float>(f), linearTaper);
}

}  // namespace fw::SidebarOutput
