// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "App/PatchModel/LevelModel.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Graph/Grid/ZoomLayout.hpp"
#include "UI/SceneKit/Cards/ChainCard.hpp"
#include "UI/SceneKit/Cards/LinkGroupCard.hpp"
#include "UI/SceneKit/Cards/RenameDraft.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Checks the rules by which chain cards and link group cards choose their symbols, names, colours,
// levels and sizes, along with the rename draft and the zoom arithmetic. Nothing is drawn: plain
// snapshots, endpoints and groups go into functions that return values, and those are compared.
// Meter levels pass through a LevelModel first, so expected levels are snapped the same way. The
// gain checks depend on a taper setting in the shared user defaults.
PatchSnapshot::Slot slot(std::string name, bool enabled = true, std::optional<std::string> curated = {}) {
    return {.name = std::move(name), .enabled = enabled, .curatedID = std::move(curated)};
}

TEST(ChainCardTest, EffectSymbolsByTheFirstKeywordTheNameContains) {
    // Keywords match anywhere in the name and regardless of case, umlauts included, as both
    // spellings of "Wärme" show. "Kompressor" ends up with the same symbol as the empty name.
    for (const auto& [name, symbol] : std::vector<std::pair<std::string, std::string>>{
             {"Voice EQ", "person.wave.2.fill"},
             {"Frequency Shifter", "slider.vertical.3"},
             {"Kompressor", "slider.horizontal.3"},
             {"High Pass", "waveform.path"},
             {"HALL", "wave.3.right"},
             {"Wärme", "flame"},
             {"WÄRME", "flame"},
             {"", "slider.horizontal.3"},
             {"Denoiser", "waveform.badge.minus"},
             {"Multiband Dynamics", "rectangle.compress.vertical"},
             {"AUPitch", "tuningfork"}}) {
        EXPECT_EQ(ChainCard::filterSymbol(name), symbol) << name;
    }
    // A curated slot shows its entry's name and symbol, whatever its unit's name says.
    const PatchSnapshot::Slot curated = slot("AUDelay", true, "fw.hall");
    EXPECT_EQ(ChainCard::slotName(curated), "Hall");
    EXPECT_EQ(ChainCard::slotSymbol(curated), "wave.3.right");
    EXPECT_EQ(ChainCard::slotSymbol(slot("AUDelay", true, "fw.schutz")), "shield.lefthalf.filled");
    // A curated ID without an entry falls back to the unit's own name.
    EXPECT_EQ(ChainCard::slotName(slot("Reverb", true, "no.such.entry")), "Reverb");
}

// The gaps narrow for all toggles to show whole: five need 224 points at full gaps, 192 without.
TEST(ChainCardTest, CompactBarGapsNarrowUntilEveryToggleShows) {
    struct Case {
        std::size_t slots;
        double width;
        std::optional<int> spacing;
    };
    // Five toggles take 192 points plus 8 for each point of spacing. At 221 a spacing of 3 needs
    // 216 and fits, while 4 would need 224. Only whole spacings are given, so 223.9 also yields 3.
    // No value means that not even a spacing of 0 fits.
    const Case cases[] = {
        {0, 40, 4}, {4, 178, 4}, {5, 224, 4}, {5, 223.9, 3}, {5, 221, 3}, {5, 192, 0}, {5, 191, std::nullopt},
        {8, 221, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChainCard::barSpacing(c.slots, c.width), c.spacing) << c.slots << " in " << c.width;
}

TEST(ChainCardTest, CompactBarStates) {
    EXPECT_EQ(ChainCard::slotColor(0), Color::fwBlue());
    EXPECT_EQ(ChainCard::slotColor(4), Color::fwAccent());
    // The colours start over after five slots.
    EXPECT_EQ(ChainCard::slotColor(5), Color::fwBlue());
    EXPECT_FALSE(ChainCard::barFades(4, false));
    EXPECT_TRUE(ChainCard::barFades(5, false));
    EXPECT_FALSE(ChainCard::barFades(5, true)) << "nothing lies beyond the bar's end";

    const QColor orange = ChainCard::slotColor(1);
    auto look = ChainCard::toggleLook(slot("Hall"), orange, false);
    EXPECT_EQ(look.fill, Color::withOpacity(orange, 0.15));
    EXPECT_EQ(look.ring, orange);
    EXPECT_EQ(look.help, "Hall — aktiv");
    EXPECT_EQ(look.scale, 1.0);
    look = ChainCard::toggleLook(slot("Hall"), orange, true);
    EXPECT_EQ(look.fill, Color::withOpacity(orange, 0.24));
    EXPECT_EQ(look.scale, 1.04);
    // A slot that is off takes the dark fill even with the last flag set, and no longer the tint
    // of its colour.
    look = ChainCard::toggleLook(slot("Hall", false), orange, true);
    EXPECT_EQ(look.fill, Color::withOpacity(Qt::black, 0.32));
    EXPECT_EQ(look.symbol, Color::fwMuted());
    EXPECT_EQ(look.help, "Hall — aus");
}

TEST(ChainCardTest, ActivityLevelsAndGain) {
    PatchSnapshot::Chain chain{.id = UUID::random(), .name = "Stimme"};
    const auto routed = [&](std::string uid, bool enabled, bool connected) {
        return PatchEndpoint{
            .uid = std::move(uid), .enabled = enabled, .connected = connected, .chainID = chain.id};
    };
    LevelModel levels;
    // Source b is enabled but not connected, and c belongs to no chain. Both are louder than a, so
    // either would show in the result if it were counted by mistake.
    levels.update({{"a", {0.25f, 0.5f}}, {"b", {0.75f}}, {"c", {1.0f, 1.0f}}}, {}, 0, {}, {});
    // A disabled but connected source feeds the levels; it does not make the chain active.
    std::vector<PatchEndpoint> sources{routed("a", false, true), routed("b", true, false),
                                       PatchEndpoint{.uid = "c"}};
    EXPECT_FALSE(ChainCard::isActive(chain, sources));
    // The model hands out snapped levels, so the raw 0.25 and 0.5 have to be snapped before
    // comparing.
    EXPECT_EQ(ChainCard::levels(chain, sources, levels),
              (std::vector<float>{LevelModel::snap(0.25f), LevelModel::snap(0.5f)}));
    sources.push_back(routed("d", true, true));
    EXPECT_TRUE(ChainCard::isActive(chain, sources));
    // The chain's own switch overrules its sources: d is still enabled and connected.
    chain.enabled = false;
    EXPECT_FALSE(ChainCard::isActive(chain, sources));

    EXPECT_EQ(ChainCard::subtitle(chain), "0 Effekte · Filter");
    chain.slots.resize(1);
    EXPECT_EQ(ChainCard::subtitle(chain), "1 Effekt · Filter");
    chain.slots.resize(3);
    EXPECT_EQ(ChainCard::subtitle(chain), "3 Effekte · Filter");
    // The default taper is cubic: 0.5 cubed is 0.125, and lineFraction takes the cube root back to
    // 0.5. Above full gain this no longer holds, as 2 stays 2 and does not become 1.26.
    EXPECT_FLOAT_EQ(ChainCard::gain(0.5), 0.125f);
    EXPECT_DOUBLE_EQ(ChainCard::lineFraction(0.125f), 0.5);
    EXPECT_DOUBLE_EQ(ChainCard::lineFraction(2.0f), 2.0);  // drawn clamped by the meter
    // Switches the taper to linear, so it has to come after the checks that expect the cubic one.
    UserDefaults::standard().set("gainTaperLinear", PlistValue(true));
    EXPECT_FLOAT_EQ(ChainCard::gain(0.5), 0.5f);
}

TEST(LinkGroupCardTest, ColourNamesLevelsAndMenu) {
    // A group's colour goes by its position in the list. Seven groups are needed to see it wrap:
    // the last one gets the colour of the first.
    std::vector<LinkGroup> groups(7);
    EXPECT_EQ(LinkGroupCard::color(groups, groups[1]), QColor("#FFB04C"));
    EXPECT_EQ(LinkGroupCard::color(groups, groups[6]), LinkGroupCard::color(groups, groups[0]));
    EXPECT_EQ(LinkGroupCard::color(groups, LinkGroup{}), QColor("#2DE5C8"));  // not among them

    LinkGroup group{
        .name = "Gäste", .kind = LinkGroup::Kind::source, .memberUIDs = {"mic", "ghost"}, .gain = 0.5f};
    const std::vector<PatchEndpoint> sources{PatchEndpoint{.uid = "mic", .displayName = "Mikro"}};
    // A member that is not among the sources is listed under its UID.
    EXPECT_EQ(LinkGroupCard::memberNames(group, sources), (std::vector<std::string>{"Mikro", "ghost"}));
    LevelModel levels;
    // The same UID also stands in another of the model's maps at full level. A source group must
    // not read that one: the result is the single 0.5 of the first map, given for both channels.
    levels.update({{"mic", {0.5f}}}, {}, 0, {{"mic", {1.0f, 1.0f}}}, {});
    EXPECT_EQ(LinkGroupCard::memberLevels(group, levels),
              (std::vector<float>{LevelModel::snap(0.5f), LevelModel::snap(0.5f)}));
    // The cube root of 0.5, by the same cubic taper as on the chain card.
    EXPECT_NEAR(LinkGroupCard::lineFraction(group.gain), 0.7937, 1e-4);
    EXPECT_EQ(LinkGroupCard::colorScale(group), 0.5);
    EXPECT_FLOAT_EQ(LinkGroupCard::gain(0.5), 0.125f);

    using Kind = LinkGroupCard::MenuItem::Kind;
    auto menu = LinkGroupCard::menu(group, LinkGroupCard::memberNames(group, sources));
    // Each member adds one entry, starting at index 2. The two members here make six entries, and
    // without them four remain.
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_EQ(menu[0].title, "Stummschalten");
    EXPECT_EQ(menu[1].title, "Lautstärke auf 100 %");
    EXPECT_EQ(menu[3].title, "ghost");
    EXPECT_EQ(menu[3].uid, "ghost");
    EXPECT_EQ(menu[5].kind, Kind::dissolve);
    group.muted = true;
    group.memberUIDs.clear();
    menu = LinkGroupCard::menu(group, {});
    EXPECT_EQ(menu[0].title, "Ton an");
    EXPECT_EQ(menu.size(), 4u);  // no members, no removal
    // Muting takes the scale to zero although the gain is still 0.5.
    EXPECT_EQ(LinkGroupCard::colorScale(group), 0.0);
    // A group without members still reports two silent channels, not an empty list.
    EXPECT_EQ(LinkGroupCard::memberLevels(group, levels), (std::vector<float>{0, 0}));

    EXPECT_EQ(LinkGroupCard::chevronSymbol(true, true), "chevron.right");
    EXPECT_EQ(LinkGroupCard::chevronSymbol(false, true), "chevron.left");
    EXPECT_EQ(LinkGroupCard::chevronSymbol(false, false), "chevron.down");
    // An upright strip ignores the length passed in and takes the height of a minimal card, 104. A
    // lying one uses the length as its width. Both are 81 thick at this density.
    EXPECT_EQ(LinkGroupCard::size(true, 360, GraphCardDensity::minimal), (GraphSize{81, 104}));
    EXPECT_EQ(LinkGroupCard::size(false, 260, GraphCardDensity::minimal), (GraphSize{260, 81}));
}

// A strip too short for all its parts gives up its name, then its percentage, rather than drawing either
// over the chevron or past its edge.
TEST(LinkGroupCardTest, TextsGiveWayInAShortStrip) {
    // The size of the percentage text is passed in as a fixed value, so the outcome does not
    // depend on the fonts installed.
    const GraphSize percent{27, 15};
    const auto inside = [](const GraphRect& r, GraphSize size) {
        return r.minX() >= 0 && r.minY() >= 0 && r.maxX() <= size.width && r.maxY() <= size.height;
    };
    struct Case {
        bool vertical;
        double length;
        GraphCardDensity density;
        bool showsName, showsPercent;
    };
    // The upright cases pass a length of 0 because their size comes from the density alone.
    for (const Case& c : std::vector<Case>{{false, 360, GraphCardDensity::full, true, true},
                                           {false, 260, GraphCardDensity::minimal, true, true},
                                           {false, 180, GraphCardDensity::minimal, false, true},
                                           {false, 104, GraphCardDensity::minimal, false, false},
                                           {true, 0, GraphCardDensity::full, true, true},
                                           {true, 0, GraphCardDensity::minimal, false, false}}) {
        SCOPED_TRACE(std::to_string(c.length) + (c.vertical ? " upright" : " lying"));
        const GraphSize size = LinkGroupCard::size(c.vertical, c.length, c.density);
        const LinkGroupCard::Parts parts = LinkGroupCard::parts(size, c.vertical, true, percent);
        EXPECT_EQ(parts.showsName, c.showsName);
        EXPECT_EQ(parts.showsPercent, c.showsPercent);
        // A part that was given up is not drawn, so its rectangle is only checked while it shows.
        EXPECT_TRUE(!parts.showsPercent || inside(parts.percent, size));
        EXPECT_TRUE(!parts.showsName || inside(parts.name, size));
        // Lying, the percentage keeps clear of the chevron and the group symbol.
        EXPECT_TRUE(c.vertical || !parts.showsPercent || parts.percent.minX() >= parts.symbol.maxX() + 10);
    }
}

TEST(RenameDraftTest, ReturnEscapeAndTheKeyboardLeaving) {
    RenameDraft chain(RenameDraft::FocusLoss::commits);
    chain.begin("Stimme");
    chain.setDraft("Gesang");
    EXPECT_EQ(chain.commit(), "Gesang");
    EXPECT_EQ(chain.focusLost(), std::nullopt);  // Return then the keyboard leaving: stored once
    chain.begin("Gesang");
    // Losing the keyboard commits the text even if it was never edited.
    EXPECT_EQ(chain.focusLost(), "Gesang");
    chain.begin("Gesang");
    chain.setDraft("Nein");
    chain.cancel();
    EXPECT_FALSE(chain.isRenaming());
    EXPECT_EQ(chain.commit(), std::nullopt);

    RenameDraft lane(RenameDraft::FocusLoss::keepsEditing);
    lane.begin("");
    lane.setDraft("Podcast");
    // With keepsEditing the loss of the keyboard neither stores the draft nor ends the renaming.
    EXPECT_EQ(lane.focusLost(), std::nullopt);
    EXPECT_TRUE(lane.isRenaming());
    lane.cancel();
    EXPECT_EQ(lane.draft(), "Podcast");  // kept until the next begin
}

TEST(ZoomLayoutTest, ChildGetsTheProposalUnzoomedAndTheLayoutTheChildZoomed) {
    using ZoomLayout::Proposal;
    const double inf = std::numeric_limits<double>::infinity();
    // The proposal is divided by the zoom on the way down, 1000 / 0.5 = 2000, and the child's size
    // multiplied by it on the way up, 2400 * 0.5 = 1200.
    EXPECT_EQ(ZoomLayout::childProposal({1000, 600}, 0.5), (Proposal{2000, 1200}));
    EXPECT_EQ(ZoomLayout::size({2400, 1400}, 0.5), (GraphSize{1200, 700}));
    // A zoom of zero or less counts as 0.1, so 100 becomes 1000 and nothing is divided by zero or
    // turned negative.
    EXPECT_EQ(ZoomLayout::childProposal({100, 100}, 0), (Proposal{1000, 1000}));
    EXPECT_EQ(ZoomLayout::childProposal({100, 100}, -3), (Proposal{1000, 1000}));
    // An unset proposal stays unset, and an infinite one stays infinite while the other dimension
    // is still divided.
    EXPECT_EQ(ZoomLayout::childProposal({}, 2), (Proposal{}));
    EXPECT_EQ(ZoomLayout::childProposal({inf, 50}, 2), (Proposal{inf, 25}));
}

}  // namespace
}  // namespace fw
