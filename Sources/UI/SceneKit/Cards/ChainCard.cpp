// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/ChainCard.hpp"

#include <QString>
#include <algorithm>
#include <array>
#include <utility>

#include "App/PatchModel/CuratedFilters.hpp"
#include "App/PatchModel/GainTaper.hpp"
#include "App/PatchModel/LevelModel.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::ChainCard {

// Turns a chain, its slots and the patch's sources into what the card and the compact bar show:
// names, symbols, colours, levels, and the bar's spacing. Nothing is kept between calls, so the
// results follow from the arguments, the curated list and the gain taper's current setting.
// Symbols come from the curated entry first and from keywords in the unit's name second. The bar
// asks barSpacing for a gap and passes on to barFades whether one was found.
std::string filterSymbol(const std::string& name) {
    // The order decides: "Voice EQ" is a voice, "eq" wins over "equal" and "noise" over "denoise".
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 21> keywords{{
        {"ausgleich", "rectangle.compress.vertical"},
        {"schutz", "shield.lefthalf.filled"},
        {"klangfarbe", "slider.vertical.3"},
        {"wärme", "flame"},
        {"hall", "wave.3.right"},
        {"verzögerung", "clock.arrow.circlepath"},
        {"voice", "person.wave.2.fill"},
        {"isolation", "person.wave.2.fill"},
        {"eq", "slider.vertical.3"},
        {"equal", "slider.vertical.3"},
        {"noise", "waveform.badge.minus"},
        {"denoise", "waveform.badge.minus"},
        {"comp", "rectangle.compress.vertical"},
        {"dynam", "rectangle.compress.vertical"},
        {"limit", "rectangle.compress.vertical"},
        {"reverb", "wave.3.right"},
        {"delay", "wave.3.right"},
        {"echo", "wave.3.right"},
        {"pitch", "tuningfork"},
        {"pass", "waveform.path"},
        {"filter", "waveform.path"},
    }};
    // Unicode lower case, so "WÄRME" is "wärme".
    const std::string lower =
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toLower().toStdString();
    // A plain substring search from the top of the table: "Schallschutz" also contains "hall", but
    // "schutz" stands earlier and gives the shield. An empty name matches nothing and gets the
    // fallback.
    for (const auto& [keyword, symbol] : keywords)
        if (lower.find(keyword) != std::string::npos) return std::string(symbol);
    return "slider.horizontal.3";
}

namespace {

// Both slot types end up here and in symbolOf, so a live slot and its snapshot get the same name
// and symbol. The unit's name counts only when the lookup finds no curated entry.
std::string nameOf(const std::optional<std::string>& curatedID, const std::string& unitName) {
    if (const CuratedFilter* curated = CuratedFilters::filter(curatedID)) return curated->name;
    return unitName;
}

std::string symbolOf(const std::optional<std::string>& curatedID, const std::string& unitName) {
    if (const CuratedFilter* curated = CuratedFilters::filter(curatedID)) return curated->symbol;
    return filterSymbol(unitName);
}

}  // namespace

std::string slotName(const FilterSlot& slot) { return nameOf(slot.curatedID, slot.descriptor.name); }
std::string slotSymbol(const FilterSlot& slot) { return symbolOf(slot.curatedID, slot.descriptor.name); }
std::string slotName(const PatchSnapshot::Slot& slot) { return nameOf(slot.curatedID, slot.name); }
std::string slotSymbol(const PatchSnapshot::Slot& slot) { return symbolOf(slot.curatedID, slot.name); }

// The colour belongs to the place, not to the effect: position 7 gives 7 % 5 = 2, the third
// colour, and a slot that moves changes colour.
QColor slotColor(std::size_t position) {
    switch (position % 5) {
        case 0: return Color::fwBlue();
        case 1: return Color::fwOrange();
        case 2: return Color::fwRun();
        case 3: return Color::fwWarn();
        default: return Color::fwAccent();
    }
}

namespace {

bool routedThrough(const PatchEndpoint& source, const PatchSnapshot::Chain& chain) {
    return source.chainID && *source.chainID == chain.id;
}

}  // namespace

// False without sources. Whether the patch runs is not asked here; the card adds that for its
// meter.
bool isActive(const PatchSnapshot::Chain& chain, const std::vector<PatchEndpoint>& sources) {
    return chain.enabled && std::any_of(sources.begin(), sources.end(), [&](const PatchEndpoint& source) {
               return routedThrough(source, chain) && source.enabled && source.connected;
           });
}

std::vector<float> levels(const PatchSnapshot::Chain& chain, const std::vector<PatchEndpoint>& sources,
                          const LevelModel& model) {
    // Starting at 0 gives silence, still as two values, when no source counts.
    float left = 0, right = 0;
    for (const PatchEndpoint& source : sources) {
        if (!routedThrough(source, chain) || !source.connected) continue;
        const auto found = model.sourceLevels().find(source.uid);
        if (found == model.sourceLevels().end() || found->second.empty()) continue;
        const std::vector<float>& l = found->second;
        left = std::max(left, l[0]);
        // A source with one channel counts on both sides: {0.4} and {0.2, 0.7} together give left
        // 0.4 and right 0.7.
        right = std::max(right, l.size() > 1 ? l[1] : l[0]);
    }
    return {left, right};
}

std::string subtitle(const PatchSnapshot::Chain& chain) {
    return localizedCount(static_cast<long long>(chain.slots.size()), "%lld Effekt · Filter", "%lld Effekte · Filter");
}

// The inverse direction of gain() below; both must ask for the same taper, or the line would not
// stay where a drag put it.
double lineFraction(float gain) {
    return GainTaper::position(gain, GainTaper::isLinear());
}

float gain(double f) {
    // A drag past the lower end counts as 0; the upper end is not limited here.
    return GainTaper::gain(std::max(static_cast<float>(f), 0.0f), GainTaper::isLinear());
}

ToggleLook toggleLook(const PatchSnapshot::Slot& slot, const QColor& color, bool hovering) {
    ToggleLook look;
    if (slot.enabled) {
        look.fill = Color::withOpacity(color, hovering ? 0.24 : 0.15);
        look.ring = color;
        look.symbol = color;
    } else {
        look.fill = Color::withOpacity(Qt::black, 0.32);
        look.ring = Color::withOpacity(Color::fwMuted(), 0.55);
        look.symbol = Color::fwMuted();
    }
    look.scale = hovering ? 1.04 : 1.0;
    look.help = localizedFormat("%1$s — %2$s", slotName(slot), localized(slot.enabled ? "aktiv" : "aus"));
    return look;
}

// Tries the gaps from the widest down, so the first that fits is the largest. Four slots in a
// width of 160: the toggles take 130, and three chevrons with a gap of 1 take 3 * 10 = 30, which
// just fits. Below 154 not even a gap of 0 does. The measures must match the bar's real margins
// and widget sizes.
std::optional<int> barSpacing(std::size_t slots, double width) {
    // The bar's row: an inset of 5 at each end, the toggles of 30, and a chevron of 8 between each two,
    // with the gap on either side of it.
    const double toggles = 2 * 5 + static_cast<double>(slots) * 30;
    // The test keeps an empty chain from computing 0 - 1 in an unsigned type.
    const double chevrons = slots > 1 ? static_cast<double>(slots - 1) : 0;
    for (int spacing = barSpacingFull; spacing >= 0; --spacing)
        if (toggles + chevrons * (8 + 2 * spacing) <= width) return spacing;
    return std::nullopt;
}

bool barFades(std::size_t slots, bool allShown) {
    // Five slots need at least 10 + 150 + 32 = 192; in a narrower bar they fade, while four that
    // do not fit only scroll.
    return slots >= 5 && !allShown;
}

}  // namespace fw::ChainCard
