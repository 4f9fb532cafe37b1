// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QRect>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/PatchModel/PatchEndpoint.hpp"

/// The stream bar's rules without a screen: which patch it controls, which output is the headphone,
/// where its faders stand and what a position sets, and the texts of its tiles.
/// Thread: main queue.
namespace fw::StreamerBarRules {

inline constexpr std::string_view headphoneKey = "streamerHeadphoneUID";

/// The patch the bar controls, as an index into the list: the selected one, else the first running
/// one, else the first; none for an empty list.
std::optional<std::size_t> chosenPatch(std::optional<std::size_t> selected, const std::vector<bool>& running);

/// The patch's outputs other than its own device, in their order.
std::vector<PatchEndpoint> hardwareSinks(const std::vector<PatchEndpoint>& sinks, std::string_view ownDeviceUID);
/// The output with the stored uid, else the first; none without outputs.
std::optional<PatchEndpoint> headphoneSink(const std::vector<PatchEndpoint>& hardwareSinks, std::string_view storedUID);

/// The stream fader's position for the pair gain: the cube root below unity unless `linear`.
double streamPosition(float gain, bool linear);
/// The pair gain for a fraction of the fader over the own device's range `gainScale` (taken as 1 when
/// it is not a positive finite number).
float streamGain(double fraction, float gainScale, bool linear);

/// The output's name (its uid without one) in capitals while shorter than 15 characters as people count
/// them, else "KOPFHÖRER".
std::string phonesLabel(const PatchEndpoint& sink);
/// The nearest whole percent, halves away from zero: 0.7937 → "79 %".
std::string percentText(double value);
/// "+0.0 dB", "-18.1 dB"; "−∞ dB" at or below 0.0005.
std::string decibelText(double value);

/// One entry of the headphone picker: the output's name (its uid without one), "✓ " before the one in
/// use.
struct PickerEntry {
    std::string uid;
    std::string title;
    friend bool operator==(const PickerEntry&, const PickerEntry&) = default;
};
/// The picker's entries; empty (no picker) with fewer than two outputs.
std::vector<PickerEntry> pickerEntries(const std::vector<PatchEndpoint>& hardwareSinks, std::string_view headphoneUID);

/// The window's first place on a screen whose free area is `area`: at 85 % across and 90 % down.
QRect defaultFrame(QSize size, const QRect& area);

}  // namespace fw::StreamerBarRules
