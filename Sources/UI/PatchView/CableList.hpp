// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UI/PatchView/Cable.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"

namespace fw {

class LevelModel;

/// The cables of a patch's graph, derived from its routes: first each plugged-in source's cable into
/// its chain, then one cable per route that reaches a card — into an output, into a lane of the
/// patch's own device, or from a lane to an output. Also the level a cable's LEDs show and the names of
/// the input ports. Ports are named as the cable layer names them (PortRef::key).
namespace CableList {

/// Every cable, in this order: chain assignments by source, then routes in the patch's order.
std::vector<Cable> cables(const PatchSnapshot& patch);

/// The level the LEDs of a cable leaving `port` show: a source's loudest channel, a chain's loudest
/// plugged-in source, a lane's louder channel on the own device; 0 for anything else.
float cableLevel(const PatchSnapshot& patch, const LevelModel& levels, std::string_view port);

/// Whether the cables read the same of two states of a source: all its values alike but its gains,
/// and those alike in which side of the silence threshold they fall (a fader step changes no cable).
bool drawnAlike(const PatchEndpoint& a, const PatchEndpoint& b);

using PortLabels = std::map<std::string, std::string, std::less<>>;
/// Names of the input ports: chains by name, lanes by their lane name, outputs by display name.
PortLabels portLabels(const PatchSnapshot& patch);

}  // namespace CableList
}  // namespace fw
