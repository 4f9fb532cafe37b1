// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "HID/HIDSystem.hpp"

#include <atomic>
#include <cerrno>

#include "HID/HidapiHIDSystem.hpp"

namespace fw {
namespace {

std::atomic<HIDSystem*> installed{nullptr};

}  // namespace

IOReturn IOReturnCode::fromErrno(int error) {
    switch (error) {
        case 0: return success;
        case EACCES:
        case EPERM: return notPermitted;
        case ENOENT:
        case ENODEV:
        case ENXIO: return noDevice;
        case EBUSY: return exclusiveAccess;
        default: return IOReturnCode::error;
    }
}

HIDSystem& HIDSystem::current() {
    if (HIDSystem* system = installed.load(std::memory_order_acquire)) return *system;
    static HidapiHIDSystem hidapi;
    return hidapi;
}

void HIDSystem::install(HIDSystem* system) { installed.store(system, std::memory_order_release); }

}  // namespace fw
