// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <utility>

#include "CoreAudio/HAL.hpp"
#include "Foundation/RealtimeScope.hpp"

namespace fw {

/// The I/O block of a procedure that only captures: each cycle runs in a RealtimeScope and hands
/// `capture` the cycle's input, when there is one.
/// Thread: `capture` runs on the device's I/O thread (real time). Must not: allocate, log, throw, wait,
/// call the hardware layer.
template <typename Capture>
HAL::AudioDeviceIOBlock captureBlock(Capture capture) {
    return [capture = std::move(capture)](const AudioTimeStamp*, const AudioBufferList* inputData,
                                          const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*) {
        RealtimeScope realtime;
        if (inputData) capture(*inputData);
    };
}

}  // namespace fw
