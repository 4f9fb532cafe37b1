// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "HID/SimulatedMV7.hpp"

namespace fw::test {

/// The simulated hardware's MV7 firmware, which tests script.
using fw::ScriptedMV7;

}  // namespace fw::test
