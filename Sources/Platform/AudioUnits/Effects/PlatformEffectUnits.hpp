// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>
#include <vector>

#include "AudioUnits/AudioComponent.hpp"

namespace fw {

/// The platform's own effect units (type 'aufx', manufacturer 'appl'), in the order they are registered.
struct PlatformEffectComponent {
    AudioComponentDescription description;
    /// The catalogue name, "<maker>: <effect>".
    std::string name;
};
std::vector<PlatformEffectComponent> platformEffectComponents();

/// Registers the eleven platform effect units with the component manager, once per process; later
/// calls register nothing. Thread: any.
void registerPlatformEffectUnits();

}  // namespace fw
