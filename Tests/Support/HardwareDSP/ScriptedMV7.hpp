// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FerrowaveCore/HardwareDSP/MV7Protocol.hpp"
#include "HID/SimulatedMV7.hpp"

namespace fw::test {

/// The simulated hardware's MV7 firmware, which tests script.
using fw::ScriptedMV7;

}  // namespace fw::test
