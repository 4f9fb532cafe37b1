// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/DevicesStore.hpp"

#include <chrono>

#include "App/PatchRuntime/GraphStore.hpp"
#include "FerrowaveCore/Devices/DriverProbe.hpp"
#include "FerrowaveCore/Devices/SystemAudioPermission.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {
namespace {

constexpr auto resumeDelay = std::chrono::milliseconds(400);

}  // namespace

void DevicesStore::requestMicAndRefreshAll() {
    // A driver installed after the launch's retries gave up gets the patches' devices here: the refresh
    // after an install, and the refresh button, would otherwise leave every patch without its device.
    if (DriverProbe::plugInObjectID() != kAudioObjectUnknown) syncDriverDevices(0);
    // One reading of the hardware's devices and programs for all patches.
    const auto lists = readHardwareLists();
    refreshEveryPatch([&] {
        for (const auto& patch : devices_) patch->requestMicAndRefresh(lists.devices, lists.programs);
    });
    DispatchQueue::main().asyncAfter(resumeDelay, [weak = weakRef()] {
        DevicesStore* self = weak.get();
        if (!self) return;
        // Set before looking: a first pass before onboarding means no request in this process.
        if (!self->systemAudioAsked_) {
            self->systemAudioAsked_ = true;
            if (UserDefaults::standard().boolValue("onboardingShownV1").value_or(false) &&
                SystemAudioPermission::status() == SystemAudioPermission::Status::unknown)
                SystemAudioPermission::request([](bool) {});
        }
        for (const auto& patch : self->devices_) {
            if (!patch->shouldAutoResume()) continue;
            patch->setShouldAutoResume(false);
            patch->start();
        }
    });
}

}  // namespace fw
