// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/MicrophoneDSPPanelRules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "FerrowaveCore/HardwareDSP/MV7Protocol.hpp"
#include "Foundation/Localization.hpp"

namespace fw::MicrophoneDSPPanelRules {

// Only failed and ready are picked out. The disconnected state and the four steps of making the
// link all land on the progress row, whose words come from connectionText().
Content content(const DSPLinkState& link) {
    switch (link.state) {
        case DSPLinkState::Case::failed: return Content::failure;
        case DSPLinkState::Case::ready: return Content::controls;
        default: return Content::progress;
    }
}

std::string connectionText(DSPLinkState::Case state) {
    switch (state) {
        case DSPLinkState::Case::discovering: return localized("Suche den MV7-DSP über HID …");
        case DSPLinkState::Case::connecting: return localized("Starte den MV7-DSP …");
        case DSPLinkState::Case::authenticating: return localized("Authentifiziere am MV7-DSP …");
        case DSPLinkState::Case::syncing: return localized("Lese die Hardware-DSP-Werte …");
        // These three have no words of their own and leave the switch for the shared text below.
        // Without a default label the compiler can warn when a new state is not handled here.
        case DSPLinkState::Case::disconnected:
        case DSPLinkState::Case::ready:
        case DSPLinkState::Case::failed: break;
    }
    return localized("Mikrofon-DSP getrennt");
}

// Each raw word is first scaled to its own range, so playback and microphone weigh the same
// however wide the ranges are. A word outside its range carries the result outside 0…1.
double monitorMix(const MV7State& state) {
    const double playback = static_cast<double>(state.monitorMixPC - MV7Protocol::mixPCMin) /
                            static_cast<double>(MV7Protocol::mixPCMax - MV7Protocol::mixPCMin);
    const double microphone = static_cast<double>(state.monitorMixMic - MV7Protocol::mixMicMin) /
                              static_cast<double>(MV7Protocol::mixMicMax - MV7Protocol::mixMicMin);
    // Playback full and microphone at its minimum give (1 + 1 - 0) / 2 = 1, both full give 0.5,
    // and playback at its minimum with the microphone full gives 0.
    return (playback + 1 - microphone) / 2;
}

double mixDialValue(const MV7State& state) { return std::clamp(monitorMix(state), 0.0, 1.0); }

std::string mixText(double mix) {
    // lround takes halves away from zero.
    const long percent = mix >= 1 ? 100 : std::lround(std::max(mix, 0.0) * 100);
    return fmt::format("{}%", percent);
}

std::string gainText(double dB) { return fmt::format("{:+.1f} dB", dB); }

std::string headphoneText(double dB) { return fmt::format("{:.0f} dB", dB); }

// Built once at the first call and handed out by reference. The labels and symbols view string
// literals, so they stay valid for the whole run. The labels are not localized here.
const std::array<DialLayout, 3>& dials() {
    static const std::array<DialLayout, 3> layouts = {{
        {Dial::gain, "Verstärkung", std::nullopt, {0, 36}, 24},
        {Dial::mix, "Monitormischung", "mic", {0, 1}, 0.5},
        {Dial::headphones, "Kopfhörer", "headphones", {-24, 0}, -6},
    }};
    return layouts;
}

double dialValue(Dial dial, const MV7State& state) {
    switch (dial) {
        case Dial::gain: return state.inputGainDB;
        case Dial::mix: return mixDialValue(state);
        case Dial::headphones: break;
    }
    return state.monitorVolumeDB;
}

std::string dialText(Dial dial, double value) {
    switch (dial) {
        case Dial::gain: return gainText(value);
        case Dial::mix: return mixText(value);
        case Dial::headphones: break;
    }
    return headphoneText(value);
}

// The presence boost counts 2 and the high pass 1, so both together give 3. eqOf() undoes this and
// must change with it.
int eqValue(const MV7State& state) { return 2 * (state.presence ? 1 : 0) + (state.highPass ? 1 : 0); }

// Only the two low bits are read: 2 gives presence alone, 3 gives both.
EQ eqOf(int value) { return {.highPass = (value & 1) != 0, .presence = (value & 2) != 0}; }

// The order must follow eqValue(): the high pass alone is 1 and so stands second.
std::vector<std::string> eqSegments() {
    return {localized("Flach"), localized("Hochpass"), localized("Präsenz"), localized("Beides")};
}

std::vector<std::string> compressorSegments() {
    return {localized("Aus"), localized("Hell"), localized("Mittel"), localized("Stark")};
}

}  // namespace fw::MicrophoneDSPPanelRules
