// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>

#include "FerrowaveCore/Units/BuiltIn/BuiltInUnit.hpp"
#include "FerrowaveCore/Units/BuiltIn/DenoiseRenderState.hpp"

namespace fw {

/// The noise reducer ('aufx'/'nspc'/'Fwtc', "Ferrowave: Entrauschen"): lowers steady background noise
/// by short-time spectral gain, each channel with a noise floor of its own. One parameter, "strength"
/// (address 0, 0…1, 0.5). The output is delayed by 768 frames (0.016 s at 48 kHz).
class SpectralDenoiseAU final : public BuiltInUnit<SpectralDenoiseState> {
public:
    static constexpr const char* manufacturerCode = "Fwtc";
    static constexpr const char* subTypeCode = "nspc";
    static constexpr const char* componentName = "Ferrowave: Entrauschen";
    static constexpr AUParameterAddress strengthAddress = 0;

    /// Registers the noise reducer (at most once). Thread: any.
    static void registerUnit();

    SpectralDenoiseAU(const AudioComponentDescription& componentDescription,
                      AudioComponentInstantiationOptions options);

    std::shared_ptr<AUParameterTree> parameterTree() const override { return tree_; }
    void setParameterTree(std::shared_ptr<AUParameterTree>) override {}

    /// 768 frames at 48 kHz.
    double latency() const override { return 0.016; }
    /// The latency, and two of the noise estimate's windows, over which it follows what it last heard.
    double tailTime() const override { return 0.016 + 0.7; }
    bool canProcessInPlace() const override { return false; }

private:
    std::shared_ptr<AUParameterTree> tree_;
};

}  // namespace fw
