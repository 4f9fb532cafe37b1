// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Units/BuiltIn/EqualizerAU.hpp"

#include <algorithm>

#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "Foundation/DecodingError.hpp"

namespace fw {
namespace {

// Connects the equaliser's bands to the host's saved state and to the editor. Bands set by the
// editor or restored from a state both go through setBands(), which hands them to the render state
// and then signals the change. Saving adds the bands as JSON bytes to the base class's dictionary.
// Restoring runs the base class first, then decodes and limits the bands.
std::optional<PlistData> encodeBands(const std::vector<EQBand>& bands) {
    try {
        const std::string text = Json(bands).dump();
        return PlistData(text.begin(), text.end());
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

std::optional<std::vector<EQBand>> decodeBands(const PlistData& data) {
    try {
        const Json json = JsonCoding::parseBounded(data);
        // The elements are decoded all or none: one bad band throws out of get() and the whole
        // array is refused.
        if (!json.is_array()) return std::nullopt;
        return json.get<std::vector<EQBand>>();
    } catch (const Json::exception&) {
        return std::nullopt;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace

void EqualizerAU::registerUnit() {
    registerSubclass<EqualizerAU>(
        {AudioComponentCode::effect, fourCharCode(subTypeCode), fourCharCode(manufacturerCode), 0, 0},
        componentName, 1);
}

EqualizerAU::EqualizerAU(const AudioComponentDescription& componentDescription,
                         AudioComponentInstantiationOptions options)
    : BuiltInUnit(componentDescription, options) {}

void EqualizerAU::setBands(const std::vector<EQBand>& bands) {
    dsp().setBands(bands, eqSampleRate());
    // Signalled after the render state holds the new bands, so a listener that calls bands() reads
    // the new ones.
    bandsChanged();
}

void EqualizerAU::setSolo(int index) {
    dsp().setSolo(index, eqSampleRate());
}

std::optional<PlistDictionary> EqualizerAU::fullState() const {
    PlistDictionary state = AudioUnit::fullState().value_or(PlistDictionary{});
    if (auto data = encodeBands(bands())) state.insert_or_assign(bandsStateKey, PlistValue(std::move(*data)));
    return state;
}

bool EqualizerAU::setFullState(const std::optional<PlistDictionary>& state) {
    const bool taken = AudioUnit::setFullState(state);
    // A null state, or one the base class refuses, leaves the bands alone and returns the base
    // class's answer.
    if (!state || !taken) return taken;
    const auto entry = state->find(bandsStateKey);
    if (entry == state->end()) return true;
    auto bands = entry->second.data() ? decodeBands(*entry->second.data()) : std::nullopt;
    // False here means only that the bands were refused; the base class has already taken its part
    // of the state.
    if (!bands) return false;
    // A stored gain of 30 dB becomes 18 dB. Frequency and Q are not held here, as the coefficient
    // design clamps them itself.
    for (EQBand& band : *bands) band.gainDB = std::clamp(band.gainDB, -EQBand::maxGainDB, EQBand::maxGainDB);
    setBands(*bands);
    return true;
}

}  // namespace fw
