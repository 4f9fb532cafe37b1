// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "App/Ducking/DuckBadgeSource.hpp"

namespace fw {

class AUEditor;
class AirPlayDiscovery;
class AppSoundFeedback;
class DriverStatus;
class LoopbackFlows;
class MonitorVolume;

/// What a patch store uses of the program's other parts, handed in at construction so that tests
/// pass their own. Each must outlive the stores (and their engines) that use it.
struct GraphStoreServices {
    /// Asked before an engine starts.
    DriverStatus& driver;
    /// Cable and volume sounds.
    AppSoundFeedback& sounds;
    /// Resolves the receivers of AirPlay sinks; asked from the feeders' queues.
    AirPlayDiscovery& airPlay;
    /// The effect units' editor windows, closed when their unit leaves the patch.
    AUEditor& editors;
    /// The speaker volume of monitors whose output device has none of its own.
    MonitorVolume& monitors;
    /// The ducking indicators the meters show.
    DuckBadgeSource& duckBadges = DuckBadgeSource::none();
    /// What the program's other running patches carry through loopback devices, so that this one closes
    /// no circle with them; none for a patch on its own.
    LoopbackFlows* loopbackFlows = nullptr;
};

}  // namespace fw
