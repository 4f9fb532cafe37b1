// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <optional>
#include <string>
#include <vector>

#include "App/PatchModel/FilterChain.hpp"
#include "App/PatchModel/PatchEndpoint.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"

namespace fw {

class LevelModel;

/// A filter chain of a patch as a card: the rules of what the chain card and its compact bar of
/// bypass toggles show. Plain functions of the chain and the patch's sources as the snapshot holds them.
namespace ChainCard {

/// The symbol of an effect by its name: the first keyword the lower-cased name contains decides
/// ("ausgleich", "schutz", "klangfarbe", "wärme", "hall", "verzögerung", "voice", "isolation", "eq", …);
/// "slider.horizontal.3" without one.
std::string filterSymbol(const std::string& name);
/// A slot's name and symbol: its curated entry's when it has one, else the unit's name and the
/// symbol of that name.
std::string slotName(const FilterSlot& slot);
std::string slotSymbol(const FilterSlot& slot);
std::string slotName(const PatchSnapshot::Slot& slot);
std::string slotSymbol(const PatchSnapshot::Slot& slot);
/// The slot colours by position: blue, orange, green, yellow, accent, then again.
QColor slotColor(std::size_t position);

/// The chain is on and at least one source routed through it is on and connected.
bool isActive(const PatchSnapshot::Chain& chain, const std::vector<PatchEndpoint>& sources);
/// The loudest left and right levels of the connected sources routed through the chain (on or not).
std::vector<float> levels(const PatchSnapshot::Chain& chain, const std::vector<PatchEndpoint>& sources,
                          const LevelModel& model);

/// "3 Effekte · Filter".
std::string subtitle(const PatchSnapshot::Chain& chain);
/// The meter's volume line for the chain's gain, through the taper.
double lineFraction(float gain);
/// A drag to fraction `f` of the meter as a chain gain, through the taper.
float gain(double f);

/// How one compact toggle looks.
struct ToggleLook {
    QColor fill;
    QColor ring;
    QColor symbol;
    double scale;
    std::string help;
};
ToggleLook toggleLook(const PatchSnapshot::Slot& slot, const QColor& color, bool hovering);
/// The compact bar's gap on either side of a chevron: 4, or as much less as lets all `slots` toggles show
/// whole in a bar `width` wide; none when they do not fit even without gaps (the bar then scrolls, at 4).
std::optional<int> barSpacing(std::size_t slots, double width);
inline constexpr int barSpacingFull = 4;
/// With five slots or more the bar's trailing edge fades out while some toggles lie beyond it.
bool barFades(std::size_t slots, bool allShown);

}  // namespace ChainCard
}  // namespace fw
