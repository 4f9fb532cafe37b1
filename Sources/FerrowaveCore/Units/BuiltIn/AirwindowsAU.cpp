// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Units/BuiltIn/AirwindowsAU.hpp"

#include <algorithm>

#include "AudioUnits/AUError.hpp"
#include "CAirwindows/Airwindows.h"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"

namespace fw {
namespace {

/// The plain interface of one kernel type, with its instance pointer made opaque.
template <typename Kernel, Kernel* (*Create)(), void (*Destroy)(Kernel*), void (*Reset)(Kernel*),
          void (*Set)(Kernel*, std::int32_t, float),
          void (*Process)(Kernel*, const float*, const float*, float*, float*, std::int32_t, double)>
AWKind kernel(const char* subType, const char* displayName, std::vector<AWParam> params) {
    AWKind kind;
    kind.subType = subType;
    kind.displayName = displayName;
    // The position in this list is both the parameter address and the index that setParam passes
    // to the kernel.
    kind.params = std::move(params);
    // The kernel's functions are template arguments, so these lambdas capture nothing and can
    // convert to the plain function pointers AWKind stores. A lambda that captured a run-time
    // value would not convert.
    kind.create = [] { return static_cast<AWKind::Handle>(Create()); };
    // The cast back from the opaque handle is unchecked: a handle may only be passed to the row
    // whose create made it.
    kind.destroy = [](AWKind::Handle h) { Destroy(static_cast<Kernel*>(h)); };
    kind.reset = [](AWKind::Handle h) { Reset(static_cast<Kernel*>(h)); };
    kind.setParam = [](AWKind::Handle h, std::int32_t i, float v) { Set(static_cast<Kernel*>(h), i, v); };
    kind.process = [](AWKind::Handle h, const float* inL, const float* inR, float* outL, float* outR,
                      std::int32_t frames,
                      double rate) { Process(static_cast<Kernel*>(h), inL, inR, outL, outR, frames, rate); };
    return kind;
}

// Builds the subtype code with the same fourCharCode call that kindFor compares against, so a unit
// registered under this description finds its own row again.
AudioComponentDescription descriptionOf(const AWKind& kind) {
    return {AudioComponentCode::effect, fourCharCode(kind.subType),
            fourCharCode(AirwindowsAU::manufacturerCode), 0, 0};
}

// Looks at the subtype alone, not at type or manufacturer. The reference points into the static
// table and so stays valid after the return.
const AWKind& kindFor(const AudioComponentDescription& description) {
    const auto& kinds = AirwindowsAU::kinds();
    const auto match = std::find_if(kinds.begin(), kinds.end(), [&](const AWKind& kind) {
        return fourCharCode(kind.subType) == description.componentSubType;
    });
    // The constructor calls this from its initialiser list, so an unknown subtype ends
    // construction before any parameter or hook exists.
    if (match == kinds.end()) throw AUError(AirwindowsAU::errorDomain, -1, "Unbekannter Airwindows-subType");
    return *match;
}

}  // namespace

const std::vector<AWKind>& AirwindowsAU::kinds() {
    // Built on the first call and shared from then on; the language makes that first
    // initialisation thread-safe, which matters because registration and construction may come
    // from different threads. Reordering a row's parameters would send values to the wrong kernel
    // index, and a row with more than AWState::maxParams would show parameters in the tree that
    // the render state ignores.
    static const std::vector<AWKind> table{
        kernel<aw_deess, aw_deess_create, aw_deess_destroy, aw_deess_reset, aw_deess_set_param,
               aw_deess_process>("awde", "Ferrowave: Zischlaute weg",
                                 {{"Intensity", 0.0f}, {"Max DeEss", 0.5f}, {"Frequency", 0.5f}}),
        kernel<aw_softgate, aw_softgate_create, aw_softgate_destroy, aw_softgate_reset, aw_softgate_set_param,
               aw_softgate_process>("awsg", "Ferrowave: Türsteher",
                                    {{"Threshold", 0.5f}, {"Release", 0.5f}, {"Base Silence", 0.0f}}),
        kernel<aw_podcast, aw_podcast_create, aw_podcast_destroy, aw_podcast_reset, aw_podcast_set_param,
               aw_podcast_process>("awpc", "Ferrowave: Lautheit", {{"Boost", 0.5f}, {"Dry/Wet", 1.0f}}),
    };
    return table;
}

void AirwindowsAU::registerUnits() {
    // The component manager takes each description once, so a second call registers nothing.
    for (const AWKind& kind : kinds())
        registerSubclass<AirwindowsAU>(descriptionOf(kind), kind.displayName, 1);
}

// Copies the kernel row, builds the parameter tree from it, gives the render state the same row
// and only then connects the two.
AirwindowsAU::AirwindowsAU(const AudioComponentDescription& componentDescription,
                           AudioComponentInstantiationOptions options)
    : BuiltInUnit(componentDescription, options), kind_(kindFor(componentDescription)) {
    std::vector<std::shared_ptr<AUParameter>> parameters;
    for (std::size_t address = 0; address < kind_.params.size(); ++address) {
        AUParameterInfo info;
        // Identifier and address both come from the position, so the parameter at address 2 is
        // "p2".
        info.identifier = "p" + std::to_string(address);
        info.name = kind_.params[address].name;
        info.address = address;
        auto parameter = AUParameterTree::createParameter(std::move(info));
        // No observer is connected yet, so this sets the tree's side only; setKind below gives the
        // render state the same defaults.
        parameter->setValue(kind_.params[address].def);
        parameters.push_back(std::move(parameter));
    }
    tree_ = AUParameterTree::createTree(std::move(parameters));

    // Has to come before the observer: until setKind has sized the value list, AWState::setParam
    // drops every index, and setKind would overwrite earlier values with the defaults.
    dsp().setKind(kind_);
    // The hooks keep the render state, not the unit: a host may hold a parameter longer than the unit.
    const std::shared_ptr<AWState> state = sharedDsp();
    tree_->setImplementorValueObserver([state](AUParameter& parameter, AUValue value) {
        state->setParam(static_cast<int>(parameter.address()), value);
    });
    // Reads come from the render state's stored value, not from the glide, so a reader sees a new
    // value at once while the kernel is still moving towards it. An address beyond the list reads
    // as 0.
    tree_->setImplementorValueProvider([state](const AUParameter& parameter) {
        const auto& values = state->paramValues();
        return parameter.address() < values.size() ? values[parameter.address()] : 0.0f;
    });
}

}  // namespace fw
