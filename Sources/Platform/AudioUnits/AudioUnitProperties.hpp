// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

#include "AudioUnits/AURenderTypes.hpp"

/// The classic face of an audio unit: properties and parameters addressed by id, scope and element,
/// property listeners and render notifications. Numbers are the platform's.
namespace fw {

using AudioUnitPropertyID = std::uint32_t;
using AudioUnitParameterID = std::uint32_t;
using AudioUnitScope = std::uint32_t;
using AudioUnitElement = std::uint32_t;

namespace AudioUnitScopes {
inline constexpr AudioUnitScope global = 0;
inline constexpr AudioUnitScope input = 1;
inline constexpr AudioUnitScope output = 2;
}  // namespace AudioUnitScopes

namespace AudioUnitProperty {
/// UInt32: the number of buses (elements) of a scope.
inline constexpr AudioUnitPropertyID elementCount = 11;
/// UInt32: 1 turns level metering on.
inline constexpr AudioUnitPropertyID meteringMode = 3007;
/// UInt32 (device id): the device an output unit plays into.
inline constexpr AudioUnitPropertyID currentDevice = 2000;
/// Array of Int32: for each device channel, the client channel it plays (−1: silence).
inline constexpr AudioUnitPropertyID channelMap = 2002;
}  // namespace AudioUnitProperty

using AudioUnitPropertyValue = std::variant<std::uint32_t, std::vector<std::int32_t>>;

/// Called when a property of the unit changed. Thread: whichever changed it.
using AudioUnitPropertyListener =
    std::function<void(AudioUnitPropertyID property, AudioUnitScope scope, AudioUnitElement element)>;

/// A render notification: called before (flags with AURenderAction::preRender) and after
/// (AURenderAction::postRender) each render of the unit, with the render's bus, frames and buffers.
/// Thread: render thread (real time). Must not: allocate, log, throw, wait.
using AURenderCallback = OSStatus (*)(void* refCon, AudioUnitRenderActionFlags* actionFlags,
                                      const AudioTimeStamp* timestamp, std::uint32_t busNumber,
                                      std::uint32_t numberFrames, AudioBufferList* ioData);

}  // namespace fw
