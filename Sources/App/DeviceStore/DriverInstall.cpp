// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/DriverInstall.hpp"

#include "FerrowaveCore/Devices/DriverProbe.hpp"

namespace fw {
namespace {

// Until the installed bundle and the shipped copy can be compared, the audio system's view decides:
// a driver it has loaded runs, any other counts as missing.
class ProbedDriverInstall final : public DriverInstall {
public:
    DriverState currentState() const override {
        return DriverProbe::isDriverLoaded() ? DriverState::running : DriverState::missing;
    }
};

}  // namespace

std::string_view DriverInstall::toRaw(DriverState state) {
    switch (state) {
        case DriverState::running: return "running";
        case DriverState::outdated: return "outdated";
        case DriverState::installedNotLoaded: return "installedNotLoaded";
        case DriverState::missing: return "missing";
    }
    return "missing";
}

DriverInstall& DriverInstall::shared() {
    static ProbedDriverInstall install;
    return install;
}

}  // namespace fw
