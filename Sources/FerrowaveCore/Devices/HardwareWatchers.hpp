// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <functional>

#include "CoreAudio/HAL.hpp"

namespace fw {

class DispatchQueue;

/// Reports changes of the device list and of the default output devices, once per hardware
/// notification, on the main queue. The flag is true when a default output changed. Unregisters when
/// released; no callback arrives after that.
/// Thread: main queue (construction, release and callbacks).
class AudioDeviceListWatcher {
public:
    explicit AudioDeviceListWatcher(std::function<void(bool defaultOutputChanged)> onChange);
    ~AudioDeviceListWatcher();
    AudioDeviceListWatcher(const AudioDeviceListWatcher&) = delete;
    AudioDeviceListWatcher& operator=(const AudioDeviceListWatcher&) = delete;

private:
    DispatchQueue& queue_;
    HAL::PropertyListener listenerBlock_;
    std::array<AudioObjectPropertyAddress, 3> addresses_;
};

/// Reports changes of the list of audio process objects (programs joining or leaving the audio
/// system), once per hardware notification, on the main queue. Unregisters when released.
/// Thread: main queue.
class ProcessListWatcher {
public:
    explicit ProcessListWatcher(std::function<void()> onChange);
    ~ProcessListWatcher();
    ProcessListWatcher(const ProcessListWatcher&) = delete;
    ProcessListWatcher& operator=(const ProcessListWatcher&) = delete;

private:
    DispatchQueue& queue_;
    HAL::PropertyListener listenerBlock_;
    AudioObjectPropertyAddress address_;
};

}  // namespace fw
