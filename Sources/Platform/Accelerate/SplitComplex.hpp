// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

namespace fw {

/// Complex values kept as two arrays, real parts and imaginary parts; the memory belongs to the caller.
struct SplitComplex {
    float* realp = nullptr;
    float* imagp = nullptr;
};

}  // namespace fw
