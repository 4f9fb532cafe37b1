// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Units/BuiltIn/BuiltInAudioUnits.hpp"

#include "AudioUnits/Effects/PlatformEffectUnits.hpp"

#include "FerrowaveCore/Units/BuiltIn/AirwindowsAU.hpp"
#include "FerrowaveCore/Units/BuiltIn/EqualizerAU.hpp"
#include "FerrowaveCore/Units/BuiltIn/DenoiseUnit.hpp"

namespace fw {

void registerBuiltInAudioUnits() {
    AirwindowsAU::registerUnits();
    SpectralDenoiseAU::registerUnit();
    EqualizerAU::registerUnit();
    // The platform's own effects have no system to publish them here; they join at the same moment.
    registerPlatformEffectUnits();
}

}  // namespace fw
