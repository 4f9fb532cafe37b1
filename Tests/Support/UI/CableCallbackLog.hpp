// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

#include "UI/Graph/Cables/CableGestureController.hpp"

namespace fw::test {

/// Cable-layer callbacks that write each report into `log` as a line: "cut <cable>", "altCut <cable>",
/// "connect <anchor> <target>", "hover <port or ->", "gain <cable> <delta>". No replug: a drag that
/// moves a cable shows as its cut and connect. `log` must outlive the callbacks.
inline CableOverlayCallbacks loggingCallbacks(std::vector<std::string>& log) {
    CableOverlayCallbacks c;
    c.onCut = [&log](const Cable& cable) { log.push_back("cut " + cable.id()); };
    c.onAltCut = [&log](const Cable& cable) { log.push_back("altCut " + cable.id()); };
    c.onConnect = [&log](const std::string& a, const std::string& b) { log.push_back("connect " + a + " " + b); };
    c.onPortHover = [&log](const std::optional<std::string>& port) { log.push_back("hover " + port.value_or("-")); };
    c.onAdjustGain = [&log](const Cable& cable, float delta) {
        log.push_back(fmt::format("gain {} {:.2f}", cable.id(), delta));
    };
    return c;
}

}  // namespace fw::test
