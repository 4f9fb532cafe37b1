// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <vector>

#include "FerrowaveCore/Units/BuiltIn/AWKind.hpp"
#include "FerrowaveCore/Units/BuiltIn/AWState.hpp"
#include "FerrowaveCore/Units/BuiltIn/BuiltInUnit.hpp"

namespace fw {

/// The de-esser ('awde'), soft gate ('awsg') and loudness ('awpc') effects: one unit class hosting
/// the dynamics kernel its component subtype names, with the kernel's parameters "p0", "p1", … (0…1).
class AirwindowsAU final : public BuiltInUnit<AWState> {
public:
    static constexpr const char* manufacturerCode = "Fwtc";
    /// The error domain of a construction for a subtype no kernel has.
    static constexpr const char* errorDomain = "AirwindowsAU";

    /// The three kernels, in the order they are searched and registered.
    static const std::vector<AWKind>& kinds();

    /// Registers the three kernel units (each at most once). Thread: any.
    static void registerUnits();

    /// Throws AUError (domain "AirwindowsAU", code −1, "Unbekannter Airwindows-subType") when the
    /// subtype names no kernel. Thread: any (the loader queue).
    AirwindowsAU(const AudioComponentDescription& componentDescription,
                 AudioComponentInstantiationOptions options);

    /// The kernel's parameters; a tree set from outside is ignored.
    std::shared_ptr<AUParameterTree> parameterTree() const override { return tree_; }
    void setParameterTree(std::shared_ptr<AUParameterTree>) override {}

    bool canProcessInPlace() const override { return false; }
    /// The kernels do not say how long their gain takes to settle after a sound: a bound long enough
    /// for their slowest settings.
    double tailTime() const override { return 10.0; }

    const AWKind& kind() const noexcept { return kind_; }

private:
    AWKind kind_;
    std::shared_ptr<AUParameterTree> tree_;
};

}  // namespace fw
