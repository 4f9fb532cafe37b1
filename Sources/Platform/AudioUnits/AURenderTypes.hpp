// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>

#include "AudioUnits/AUStatus.hpp"
#include "CoreAudio/CoreAudioTypes.hpp"

/// What a unit's render call receives. Buffer lists are the audio system's `AudioBufferList`; a unit
/// sees them non-interleaved: one `AudioBuffer` per channel with `numberChannels` 1, `data` pointing
/// at `dataByteSize / 4` 32-bit float samples. An output buffer whose `data` is null asks the unit to
/// supply the memory (it points `data` at a buffer of its own that lives until the next render call).
namespace fw {

using AUAudioFrameCount = std::uint32_t;
using AUValue = float;
using AUParameterAddress = std::uint64_t;

using AudioUnitRenderActionFlags = std::uint32_t;

/// Bits of AudioUnitRenderActionFlags.
namespace AURenderAction {
inline constexpr AudioUnitRenderActionFlags preRender = 1u << 2;
inline constexpr AudioUnitRenderActionFlags postRender = 1u << 3;
inline constexpr AudioUnitRenderActionFlags outputIsSilence = 1u << 4;
}  // namespace AURenderAction

/// Scheduled parameter and MIDI events of one render cycle. Nothing here schedules events, so units
/// always receive a null list.
struct AURenderEvent;

/// Fills `inputData` with `frameCount` frames of input bus `inputBusNumber`; a non-zero status means
/// there is no input this cycle.
/// Thread: render thread (real time). Must not: allocate, log, throw, wait.
using AURenderPullInputBlock = std::function<OSStatus(
    AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
    std::int64_t inputBusNumber, AudioBufferList* inputData)>;

/// A unit's render routine: writes `frameCount` frames of output bus `outputBusNumber` into
/// `outputData`, pulling its input through `pullInputBlock` (null when nothing is connected).
/// Thread: render thread (real time). Must not: allocate, log, throw, wait.
using AUInternalRenderBlock = std::function<OSStatus(
    AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
    std::int64_t outputBusNumber, AudioBufferList* outputData, const AURenderEvent* realtimeEventListHead,
    const AURenderPullInputBlock* pullInputBlock)>;

}  // namespace fw
