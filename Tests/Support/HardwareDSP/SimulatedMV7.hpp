// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "FerrowaveCore/HardwareDSP/MV7Protocol.hpp"
#include "FerrowaveCore/HardwareDSP/ShureMV7Codec.hpp"
#include "HID/SimulatedHID.hpp"
#include "HID/SimulatedMV7.hpp"
#include "Support/HardwareDSP/ScriptedMV7.hpp"

namespace fw::test {

/// An MV7's DSP interface on the simulated HID layer, and where it sits on the USB bus.
using fw::mv7HIDInterface;
using fw::SimulatedMV7;

}  // namespace fw::test
