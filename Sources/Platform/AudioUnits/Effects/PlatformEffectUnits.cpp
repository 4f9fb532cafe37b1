// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/Effects/PlatformEffectUnits.hpp"

#include "AudioUnits/AudioUnit.hpp"
#include "AudioUnits/Effects/DelayUnit.hpp"
#include "AudioUnits/Effects/DynamicsProcessorUnit.hpp"
#include "AudioUnits/Effects/GraphicEQUnit.hpp"
#include "AudioUnits/Effects/HighPassUnit.hpp"
#include "AudioUnits/Effects/LowShelfUnit.hpp"
#include "AudioUnits/Effects/NBandEQUnit.hpp"
#include "AudioUnits/Effects/ParametricEQUnit.hpp"
#include "AudioUnits/Effects/PeakLimiterUnit.hpp"
#include "AudioUnits/Effects/ReverbUnit.hpp"
#include "AudioUnits/Effects/TimePitchUnit.hpp"
#include "AudioUnits/Effects/VoiceIsolationUnit.hpp"

namespace fw {

namespace {

// Builds the catalogue of the platform's own effects and registers them as components. One type
// list, PlatformUnits, drives both, so a unit added there appears in the catalogue and is
// registered under the same name. Each listed type must have a static description and name.
constexpr const char* maker = "Apple";
constexpr std::uint32_t version = 1;

template <typename Unit>
PlatformEffectComponent componentOf() {
    // For HighPassUnit the name becomes "Apple: High-Pass".
    return {Unit::description, std::string(maker) + ": " + Unit::name};
}

template <typename... Units>
struct UnitList {
    static std::vector<PlatformEffectComponent> components() { return {componentOf<Units>()...}; }
    // The fold over the comma operator runs left to right, so units are registered in list order.
    static void registerAll() { (AudioUnit::registerSubclass<Units>(Units::description, componentOf<Units>().name, version), ...); }
};

using PlatformUnits = UnitList<HighPassUnit, LowShelfUnit, ParametricEQUnit, NBandEQUnit, GraphicEQUnit,
                               DynamicsProcessorUnit, PeakLimiterUnit, ReverbUnit, DelayUnit, VoiceIsolationUnit,
                               TimePitchUnit>;

}  // namespace

std::vector<PlatformEffectComponent> platformEffectComponents() {
    return PlatformUnits::components();
}

void registerPlatformEffectUnits() {
    // A local static is initialised once, and threads that arrive meanwhile wait for it to finish.
    // The comma expression runs the registration and then yields true.
    static const bool registered = (PlatformUnits::registerAll(), true);
    (void)registered;
}

}  // namespace fw
