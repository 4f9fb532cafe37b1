// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "App/PatchModel/LevelModel.hpp"
#include "App/PatchModel/LinkGroup.hpp"
#include "App/PatchModel/PatchEndpoint.hpp"
#include "App/PatchRuntime/OutputControls.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "UI/Meters/HorizontalMeterVolume.hpp"

/// The menu-bar panel's rules without a screen: where its faders stand and what a position sets, what
/// its meters show, and its texts and symbols.
/// Thread: main queue.
namespace fw::MenuBarRules {

enum class Role { source, sink };

// --- Faders ---------------------------------------------------------------------------------------

/// A gain's fader position (negative counts as 0): the cube root below unity unless `linear`.
double position(float gain, bool linear);
/// The gain of a position (negative counts as 0): the cube below unity unless `linear`.
float gain(double position, bool linear);

/// A source's fader: the louder channel's position over the fader's range.
double sourcePosition(const PatchEndpoint& source, bool linear);
/// The gain a position of a source's fader sets, over the fader's range.
float sourceGain(double position, float gainScaleMax, bool linear);

/// An output's fader moves the device's own volume when it has one the store can set, else the
/// patch's mix gain for that output; no taper, no range.
struct OutputFader {
    bool deviceVolume = false;
    double position = 1;
    friend bool operator==(const OutputFader&, const OutputFader&) = default;
};
OutputFader outputFader(const OutputControls& controls, float mixGain);

// --- Meters ---------------------------------------------------------------------------------------

/// The patch meter's level: the loudest channel of every output; the output level when no output has
/// levels.
float outputActivity(const LevelModel& levels);
/// The loudest member of the group, among outputs or sources by its kind; 0 without any.
float groupLevel(const LinkGroup& group, const LevelModel& levels);
/// The loudest channel of the endpoint; 0 without an entry.
float endpointLevel(const std::string& uid, Role role, const LevelModel& levels);

/// The patch header's meter-fader: the bar shortened to its fader position (capped at 1) and hidden
/// while muted; usable only while the patch runs.
HorizontalMeterVolume::Model patchMeter(float level, bool running, bool muted, float outputGain, bool linear);
HorizontalMeterVolume::Model groupMeter(float level, bool running, const LinkGroup& group, bool linear);
HorizontalMeterVolume::Model endpointMeter(float level, bool running, bool muted, double position);

// --- Texts and symbols ----------------------------------------------------------------------------

/// A fader position as a percentage without decimals: 0.5 → "50%", 1.5 → "150%".
std::string percentText(double position);
/// "<n> AKTIV" while patches run, else "AUS".
std::string runningStatus(int runningCount);

/// The endpoint's display name, else the name of the first listed device with its uid, else the uid.
std::string endpointName(const PatchEndpoint& endpoint, const std::vector<AudioDevice>& devices);
/// "square.on.square" for the patch's own device, "speaker.wave.2" for another output, "app.badge" for
/// a program source, "mic" for any other source.
std::string_view endpointSymbol(const PatchEndpoint& endpoint, Role role, std::string_view ownDeviceUID);

/// The section labels of an unfolded patch row that are shown, each with its top inset.
struct Section {
    std::string label;
    int topInset = 0;
    friend bool operator==(const Section&, const Section&) = default;
};
std::vector<Section> sections(bool hasSources, bool hasOutputs, bool hasOwnDevice);

}  // namespace fw::MenuBarRules
