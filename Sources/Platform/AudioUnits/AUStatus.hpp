// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "CoreAudio/CoreAudioTypes.hpp"

/// Status codes of audio units, with the platform's numbers: the program prints and compares them.
namespace fw::AUStatus {

inline constexpr OSStatus noErr = 0;
/// The component description names no registered component.
inline constexpr OSStatus invalidComponentID = -3000;
inline constexpr OSStatus invalidProperty = -10879;
inline constexpr OSStatus invalidParameter = -10878;
inline constexpr OSStatus invalidElement = -10877;
/// A render call without a pull-input block (nothing connected to the input).
inline constexpr OSStatus noConnection = -10876;
inline constexpr OSStatus failedInitialization = -10875;
/// A render call with 0 frames or more than the unit can take.
inline constexpr OSStatus tooManyFramesToProcess = -10874;
inline constexpr OSStatus formatNotSupported = -10868;
/// A render call before the render resources were allocated.
inline constexpr OSStatus uninitialized = -10867;
inline constexpr OSStatus invalidScope = -10866;
/// A connection the graph cannot render, such as one that would close a loop.
inline constexpr OSStatus invalidConnection = -10861;
inline constexpr OSStatus invalidPropertyValue = -10851;
/// The change needs the unit's render resources to be free.
inline constexpr OSStatus initialized = -10849;

}  // namespace fw::AUStatus
