// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UI/Graph/Cables/Cable.hpp"
#include "UI/Graph/Pane/GraphPatch.hpp"

namespace fw {

class LevelModel;

/// The cables of a patch's flow graph, derived from its routes: first each plugged-in source's cable
/// into its chain, then one cable per route that reaches a card — into an output, into a lane of the
/// patch's own device, or from a lane to an output. Also the port parsers the graph pane's handlers
/// use, the level a cable's LEDs show and the names of the input ports.
namespace GraphCableList {

/// The port's index when it is a port of that kind and the index names an element of the patch; a
/// lane's index only needs to be a number.
std::optional<int> sourceIndex(const GraphPatch& patch, std::string_view port);
std::optional<int> chainIndex(const GraphPatch& patch, std::string_view port);
std::optional<int> pairIndex(std::string_view port);
std::optional<int> outputIndex(const GraphPatch& patch, std::string_view port);

/// Every cable, in this order: chain assignments by source, then routes in the patch's order.
std::vector<Cable> cables(const GraphPatch& patch);

/// The level the LEDs of a cable leaving `port` show: a source's loudest channel, a chain's loudest
/// plugged-in source, a lane's louder channel on the own device; 0 for anything else.
float cableLevel(const GraphPatch& patch, const LevelModel& levels, std::string_view port);

using PortLabels = std::map<std::string, std::string, std::less<>>;
/// Names of the input ports: chains by name, lanes by their lane name, outputs by display name.
PortLabels portLabels(const GraphPatch& patch);

}  // namespace GraphCableList
}  // namespace fw
