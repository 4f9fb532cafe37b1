// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "HID/HIDSystem.hpp"

#include <atomic>

#include "HID/HidapiHIDSystem.hpp"

namespace fw {
namespace {

// Holds the process-wide choice of HID system in an atomic pointer; while it is null, current()
// falls back to one shared hidapi instance.
std::atomic<HIDSystem*> installed{nullptr};

}  // namespace

HIDSystem& HIDSystem::current() {
    if (HIDSystem* system = installed.load(std::memory_order_acquire)) return *system;
    // Built on the first call that finds nothing installed, so an installed system keeps hidapi
    // from being initialised here.
    static HidapiHIDSystem hidapi;
    return hidapi;
}

void HIDSystem::install(HIDSystem* system) { installed.store(system, std::memory_order_release); }

}  // namespace fw
