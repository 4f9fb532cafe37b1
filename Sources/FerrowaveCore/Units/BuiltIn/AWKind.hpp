// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fw {

/// One parameter of a dynamics kernel: its display name and its default (0…1).
struct AWParam {
    std::string name;
    float def = 0.0f;
};

/// One dynamics kernel behind the plain interface the kernels share; the handle is the kernel's
/// opaque instance.
struct AWKind {
    using Handle = void*;

    /// "awde", "awsg" or "awpc".
    std::string subType;
    /// The registered name, "Ferrowave: …".
    std::string displayName;
    /// By address, which is also the kernel's parameter index.
    std::vector<AWParam> params;
    Handle (*create)() = nullptr;
    void (*destroy)(Handle) = nullptr;
    /// Back to the state creation left, parameters kept: the way out of a state hot or non-finite
    /// input has run away.
    void (*reset)(Handle) = nullptr;
    void (*setParam)(Handle, std::int32_t index, float value) = nullptr;
    void (*process)(Handle, const float* inL, const float* inR, float* outL, float* outR, std::int32_t frames,
                    double sampleRate) = nullptr;
};

}  // namespace fw
