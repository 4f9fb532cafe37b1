// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <string>
#include <string_view>
#include <vector>

#include "UI/Meters/MeterStrip.hpp"

/// What a patch row's master controls show: the mute button, the output tile and the master meter
/// on which the patch's output gain is dragged. Plain rules; the widgets only paint them.
/// Thread: main queue.
namespace fw::SidebarOutput {

/// The output tile's value: the gain's fader position in whole percent ("%.0f%%"), 0 for negative
/// gains, above 100 % for gains above unity.
std::string percentText(float gain, bool linearTaper);

/// The mute button's ring and glyph colours, its symbol and tooltip.
struct MuteLook {
    QColor ring;
    QColor glyph;
    std::string_view symbol;
    std::string tooltip;
};
MuteLook muteLook(bool running, bool muted);

/// The speaker symbol's colour in the output tile.
QColor tileSpeakerColor(bool running, bool muted);

/// The master meter's two bars: the first two output levels, or the whole output's level twice when
/// the patch reports fewer than two.
std::vector<float> meterLevels(const std::vector<float>& outputLevels, float outputLevel);

/// The master meter as its strip shows it, without the callbacks (the row adds them).
struct MasterMeterState {
    std::vector<float> outputLevels;
    float outputLevel = 0;
    float gain = 1;
    bool muted = false;
    bool running = false;
    bool linearTaper = false;
};
MeterStripModel masterMeter(const MasterMeterState& state);

/// The gain a place on the meter sets: the fraction through the taper; 0…1.
float gainAt(double fraction, bool linearTaper);

}  // namespace fw::SidebarOutput
