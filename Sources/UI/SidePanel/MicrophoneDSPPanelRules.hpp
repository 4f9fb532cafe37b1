// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FerrowaveCore/HardwareDSP/HardwareDSPModel.hpp"
#include "FerrowaveCore/HardwareDSP/MV7State.hpp"
#include "UI/SidePanel/SidePanelRules.hpp"

namespace fw {

/// The rules of a microphone's hardware-DSP panel without a screen: what it shows in which link state,
/// the dials' values and texts, and the values of its rows.
/// Thread: main queue.
namespace MicrophoneDSPPanelRules {

/// What the panel holds: the progress row while the link is being made, the failure row, or the
/// controls once the microphone is read.
enum class Content { progress, failure, controls };
Content content(const DSPLinkState& link);
/// The progress row's text for a link state that is neither ready nor failed.
std::string connectionText(DSPLinkState::Case state);

/// The monitor mix from the mix block's two raw words, 1 playback only, 0 microphone only; not held to
/// 0…1.
double monitorMix(const MV7State& state);
/// The mix dial's position: the mix held to 0…1.
double mixDialValue(const MV7State& state);
/// The mix dial's text for a mix: the whole percentage and "%" (100 % from 1 up, 0 % below 0).
std::string mixText(double mix);
/// "+24.0 dB": the input gain with its sign.
std::string gainText(double dB);
/// "-6 dB": the headphone volume in whole dB.
std::string headphoneText(double dB);

/// The three dials, in order: gain, monitor mix, headphones.
enum class Dial { gain, mix, headphones };
struct DialLayout {
    Dial dial;
    std::string_view label;
    std::optional<std::string_view> symbol;
    SidePanelRules::DialRange range;
    double resetValue;
};
const std::array<DialLayout, 3>& dials();
/// Where the dial stands for the state.
double dialValue(Dial dial, const MV7State& state);
/// The dial's text for a value it stands at.
std::string dialText(Dial dial, double value);

/// The EQ picker: 0 flat, 1 high pass, 2 presence, 3 both.
int eqValue(const MV7State& state);
struct EQ {
    bool highPass;
    bool presence;
};
/// Bit 0 of the picker's value is the high pass, bit 1 the presence boost.
EQ eqOf(int value);

/// A picker's segments, the value of each its index: EQ ("Flach" …) and compressor ("Aus" …).
std::vector<std::string> eqSegments();
std::vector<std::string> compressorSegments();

}  // namespace MicrophoneDSPPanelRules
}  // namespace fw
