// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/HardwareControl/MonitorVolume.hpp"

namespace fw {
namespace {

// Hardware device control gives the program its monitors; until then no output is a monitor, and
// nothing is written.
class NoMonitors final : public MonitorVolume {
public:
    void setVolume(const std::string&, float) override {}
};

}  // namespace

MonitorVolume& MonitorVolume::shared() {
    static NoMonitors monitors;
    return monitors;
}

}  // namespace fw
