// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UI/Matrix/MatrixMenu.hpp"
#include "UI/Matrix/MatrixModel.hpp"

namespace fw {
class GraphStore;
}

/// The master bar below the matrix without a screen: one mix per channel pair of the patch's own device,
/// the lines that feed it (its chips), the outputs it is monitored on, their menus, the add tile and where
/// all of it stands. Derived from the patch on every call; every action goes through the store.
/// Thread: main queue.
namespace fw::Matrix {

inline constexpr std::string_view masterCollapsedKey = "masterLeisteCollapsed";
inline constexpr int maxMixes = 8;

/// The pair column of mix n.
Column mixColumn(int pair);

/// One chip: a line of the matrix and whether it feeds mix n.
struct Chip {
    Row row;
    std::string name;
    std::optional<RouteConfig> feed;
    bool on() const { return feed.has_value(); }
    /// "… spielt in diesen Mix — Klick trennt" or "… in diesen Mix aufnehmen".
    std::string help() const;
};
/// The chips of mix n, one per line in line order.
std::vector<Chip> chips(const PatchSnapshot& patch, int pair);
/// A click: feeds the mix from the line, or cuts the feed (closing the inspector when it shows it).
void toggleChip(GraphStore& store, const PatchSnapshot& patch, const Chip& chip, int pair, const InspectorLink& inspector);
/// Off: "… verbinden"; on: "Route öffnen", "Lautstärke auf 100 %", "Trennen".
Menu chipMenu(GraphStore& store, const PatchSnapshot& patch, const Chip& chip, int pair, const InspectorLink& inspector);

/// The monitor routes of mix n: from the pair (no source, no chain) to an output, the first per output.
struct Monitor {
    /// The outputs monitored, in output order, and the first route to each.
    std::vector<PatchEndpoint> targets;
    std::vector<RouteConfig> routes;
    /// "ABHÖREN → A, B" or "ABHÖREN → ZIEL WÄHLEN".
    std::string label() const;
    /// "Abhören auf A, B" or "Abhörziel wählen".
    std::string help() const;
    std::string symbol() const { return targets.empty() ? "headphones" : "headphones.circle.fill"; }
};
Monitor monitor(const PatchSnapshot& patch, int pair);
/// One item per output: a marked one removes its monitor route, an unmarked one makes one to its pair 0.
Menu monitorTargetsMenu(GraphStore& store, const PatchSnapshot& patch, int pair);

/// Opens the mix rename question for a pair, starting with a text.
using RenamePair = std::function<void(int pair, const std::string& draft)>;
/// "Abhören auf", rename, mute, 100 %, and from mix 1 on "Letzten Mix entfernen".
Menu pairMenu(GraphStore& store, const PatchSnapshot& patch, int pair, RenamePair rename);

/// The collapsed bar's count: "1 Mix", "3 Mixe".
std::string mixCountText(int pairCount);
bool canAddMix(int pairCount);
/// "Neue Dado (Kanal 2n+1 & 2n+2) — …" for the pair the tile would add.
std::string addMixHelp(int pairCount);
/// The tile: one more pair (the store clamps it to the device's channels and 8).
void addMix(GraphStore& store, const PatchSnapshot& patch);

/// Where the bar's parts stand, in points from its top-left corner.
struct BarLayout {
    struct Module {
        double x = 0;
        double footY = 0;
        double chipsY = 0;
        double monitorY = 0;
    };
    double height = 0;
    double titleHeight = 0;
    double moduleWidth = 0;
    double footHeight = 0;
    std::vector<Module> modules;
    /// The add tile (absent while collapsed).
    std::optional<double> addX;
    double width = 0;
};
BarLayout barLayout(int pairCount, bool minimal, bool collapsed);

}  // namespace fw::Matrix
