// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "AudioUnits/Effects/EffectUnit.hpp"

namespace fw {

/// The platform's N-band equaliser: sixteen bands in series, each a second-order section of its own
/// type, frequency, gain and bandwidth that can be switched off, and a global gain. Bands start off.
class NBandEQUnit final : public EffectUnit {
public:
    static constexpr AudioComponentDescription description{AudioComponentCode::effect, fourCC("nbeq"),
                                                           AudioComponentCode::appleManufacturer, 0, 0};
    static constexpr const char* name = "N-Band EQ";
    static constexpr std::uint32_t numberOfBands = 16;

    /// Parameter addresses: the global gain, and per band b the address plus b.
    enum Parameter : AUParameterAddress {
        globalGain = 0,
        bypassBand = 1000,
        filterType = 2000,
        frequency = 3000,
        gain = 4000,
        bandwidth = 5000,
    };

    /// Values of the filter-type parameter, numbered as the platform numbers them.
    enum FilterType : int {
        parametric = 0,
        butterworthLowPass = 1,
        butterworthHighPass = 2,
        resonantLowPass = 3,
        resonantHighPass = 4,
        bandPass = 5,
        bandStop = 6,
        lowShelf = 7,
        highShelf = 8,
        resonantLowShelf = 9,
        resonantHighShelf = 10,
    };

    NBandEQUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
};

}  // namespace fw
