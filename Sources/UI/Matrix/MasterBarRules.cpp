// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Matrix/MasterBarRules.hpp"

#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Matrix/MatrixHeadRules.hpp"
#include "UI/Matrix/MatrixLayout.hpp"

namespace fw::Matrix {
namespace {

// Works out what the bar of mixes shows and does, without drawing anything. Chips, monitor, menus
// and texts are derived from a patch snapshot, and menu actions and clicks change the GraphStore,
// so a new snapshot is needed to see their effect. A mix is known by its pair index, counted from
// 0. Menu actions hold the store by reference, and it must outlive them; the rest they copy.
std::string nameOf(const PatchEndpoint& endpoint) { return endpoint.displayName.value_or(endpoint.uid); }

// The separator goes before each name but the first: "A" and "B" give "A, B", and an empty list
// gives an empty text.
std::string joinedNames(const std::vector<PatchEndpoint>& endpoints) {
    std::string text;
    for (const auto& e : endpoints) text += (text.empty() ? "" : ", ") + nameOf(e);
    return text;
}

// A route counts as monitoring when it starts at the pair itself, with neither a source nor a
// chain as its origin. The first match is returned as a copy.
std::optional<RouteConfig> monitorRoute(const PatchSnapshot& patch, int pair, const std::string& output) {
    for (const auto& r : patch.routes)
        if (r.fromPair == pair && !r.fromSource && !r.fromChain && r.toUID == output) return r;
    return std::nullopt;
}

}  // namespace

Column mixColumn(int pair) { return Column{.kind = Column::Kind::pair, .pair = pair, .sink = {}}; }

std::string Chip::help() const {
    return localizedFormat(on() ? "%s spielt in diesen Mix — Klick trennt" : "%s in diesen Mix aufnehmen", name);
}

std::vector<Chip> chips(const PatchSnapshot& patch, int pair) {
    std::vector<Chip> result;
    for (auto& row : rows(patch)) {
        auto feed = route(patch, row, mixColumn(pair));
        std::string name = rowDisplayName(row);
        // The row is moved into the chip last, because the feed and the name are both read from it
        // above.
        result.push_back(Chip{.row = std::move(row), .name = std::move(name), .feed = std::move(feed)});
    }
    return result;
}

void toggleChip(GraphStore& store, const PatchSnapshot& patch, const Chip& chip, int pair, const InspectorLink& inspector) {
    toggle(store, patch, chip.row, mixColumn(pair), inspector);
}

// Offers a single connect entry while the chip is off, and open, volume and disconnect while it is
// on. The connect action copies the patch and the chip, so its toggle works from the state the
// menu was built from.
Menu chipMenu(GraphStore& store, const PatchSnapshot& patch, const Chip& chip, int pair, const InspectorLink& inspector) {
    if (!chip.on())
        return {MenuEntry::item(localizedFormat("%s verbinden", chip.name), [&store, patch, chip, pair, inspector] {
            toggleChip(store, patch, chip, pair, inspector);
        })};
    // Reached with the chip on, when the feed holds a route. The actions copy the route or its id,
    // so they do not depend on the chip.
    const RouteConfig feed = *chip.feed;
    return {MenuEntry::item(localized("Route öffnen"),
                            [open = inspector.open, id = feed.id] {
                                if (open) open(ElementRef::route(id));
                            }),
            // Set directly, without the volume sound; the store ignores an id it no longer holds.
            MenuEntry::item(localized("Lautstärke auf 100 %"),
                            [&store, id = feed.id] {
                                if (store.document().route(id)) store.updateRoute(id, std::nullopt, std::nullopt, 1.0f, std::nullopt);
                            }),
            MenuEntry::item(localized("Trennen"), [&store, feed, inspector] { disconnect(store, feed, inspector); }, true)};
}

std::string Monitor::label() const {
    return targets.empty() ? localized("ABHÖREN → ZIEL WÄHLEN") : localizedFormat("ABHÖREN → %s", joinedNames(targets));
}

std::string Monitor::help() const {
    return targets.empty() ? localized("Abhörziel wählen") : localizedFormat("Abhören auf %s", joinedNames(targets));
}

Monitor monitor(const PatchSnapshot& patch, int pair) {
    Monitor result;
    for (auto& output : visibleSinks(patch))
        if (auto r = monitorRoute(patch, pair, output.uid)) {
            // Both lists grow together: routes[i] is the route that leads to targets[i]. The
            // output is moved after its uid has served the lookup.
            result.targets.push_back(std::move(output));
            result.routes.push_back(std::move(*r));
        }
    return result;
}

// Each visible output becomes a switch: a ticked one removes the route found when the menu was
// built, an unticked one asks the store for a route from the pair to that output.
Menu monitorTargetsMenu(GraphStore& store, const PatchSnapshot& patch, int pair) {
    Menu menu;
    for (const auto& output : visibleSinks(patch)) {
        // Output names are shown as they are, never looked up in the language table.
        if (const auto r = monitorRoute(patch, pair, output.uid))
            menu.push_back(MenuEntry::item("✓ " + nameOf(output), [&store, id = r->id] { store.removeRoute(id); }));
        else
            menu.push_back(MenuEntry::item(nameOf(output), [&store, pair, uid = output.uid] {
                store.ensureRoute(std::nullopt, std::nullopt, pair, uid, 0);
            }));
    }
    return menu;
}

Menu pairMenu(GraphStore& store, const PatchSnapshot& patch, int pair, RenamePair rename) {
    const std::string own = patch.ownUID();
    // Read once for both the entry's text and its action, so a click does what the text says even
    // if the mute state has changed since.
    const bool muted = patch.isPairMuted(own, pair);
    // A name the user gave is offered for editing; otherwise the rename starts from an empty text,
    // not from the default name.
    const std::string seed = patch.hasCustomPairName(own, pair) ? patch.pairName(own, pair) : "";
    Menu menu{MenuEntry::submenu(localized("Abhören auf"), monitorTargetsMenu(store, patch, pair)),
              MenuEntry::divider(),
              MenuEntry::item(localized("Umbenennen …"),
                              [pair, seed, rename] {
                                  if (rename) rename(pair, seed);
                              }),
              MenuEntry::item(localized(muted ? "Ton an" : "Stummschalten"),
                              [&store, own, pair, muted] { store.setPairMuted(own, pair, !muted); }),
              MenuEntry::item(localized("Lautstärke auf 100 %"), [&store, own, pair] { store.setPairGain(own, pair, 1.0f); })};
    // The first mix, pair 0, gets no removal entry.
    if (pair >= 1) {
        menu.push_back(MenuEntry::divider());
        // Removes the last mix, whichever module's menu was used.
        menu.push_back(MenuEntry::item(localized("Letzten Mix entfernen"),
                                       [&store, own] {
                                           // Counted in the store at the click and not from the
                                           // snapshot, so a menu left open still removes one from
                                           // the current number: 3 becomes 2.
                                           int count = 1;
                                           for (const auto& sink : store.sinks())
                                               if (sink.uid == own) count = sink.pairCount;
                                           store.setSinkPairCount(own, count - 1);
                                       },
                                       true));
    }
    return menu;
}

// Singular for exactly 1: "1 Mix", but "0 Mixe" and "3 Mixe" before translation.
std::string mixCountText(int pairCount) {
    return std::to_string(pairCount) + " " + localized(pairCount == 1 ? "Mix" : "Mixe");
}

bool canAddMix(int pairCount) { return pairCount < maxMixes; }

// Channels are numbered from 1, two to a mix: with 2 mixes channels 1 to 4 are taken and the new
// one gets 5 & 6. The LL makes the numbers match the %lld of the format.
std::string addMixHelp(int pairCount) {
    return localizedFormat("Neue Dado (Kanal %lld & %lld) — geht als Treiber-Kanäle nach draußen (OBS/DAW)",
                           2LL * pairCount + 1, 2LL * pairCount + 2);
}

void addMix(GraphStore& store, const PatchSnapshot& patch) {
    store.setSinkPairCount(patch.ownUID(), pairCount(patch) + 1);
}

// Lays the modules out from left to right, followed by the tile that adds a mix. Two full modules
// stand at x = 26 and 26 + 360 + 12 = 398, the tile at 770, and the bar is 770 + 72 + 26 = 868
// wide. The collapsed and minimal forms differ in size and not in order.
BarLayout barLayout(int pairCount, bool minimal, bool collapsed) {
    constexpr double padX = 26, padY = 12, spacing = 8, moduleGap = 12, inner = 6, chipHeight = 22, monitorHeight = 39,
                     tileWidth = 72;
    BarLayout bar;
    bar.titleHeight = labelHeight;
    bar.moduleWidth = minimal ? 260 : 360;
    bar.footHeight = minimal ? 104 : 175;
    // Collapsed, the bar is a title row one module wide, 360 + 52 = 412 or 260 + 52 = 312 when
    // minimal. `modules` stays empty whatever the pair count, so callers must not index it by
    // pair.
    if (collapsed) {
        bar.height = 2 * padY + bar.titleHeight;
        bar.width = 2 * padX + bar.moduleWidth;
        return bar;
    }
    const double top = padY + bar.titleHeight + spacing;
    double x = padX;
    for (int n = 0; n < pairCount; ++n) {
        const double chips = top + bar.footHeight + inner;
        // The rows stack below the title: in a full module the chips start 175 + 6 = 181 under
        // `top`, and the monitor 22 + 6 further, at 209.
        bar.modules.push_back({.x = x, .footY = top, .chipsY = chips, .monitorY = chips + chipHeight + inner});
        x += bar.moduleWidth + moduleGap;
    }
    // x already includes the gap after the last module; without modules the tile starts at the
    // left padding.
    bar.addX = x;
    bar.width = x + tileWidth + padX;
    // Adds up the same rows as the loop, so a change to a row's height or gap must be made in
    // both. A full bar ends 260 below `top`.
    bar.height = top + bar.footHeight + inner + chipHeight + inner + monitorHeight + padY;
    return bar;
}

}  // namespace fw::Matrix
