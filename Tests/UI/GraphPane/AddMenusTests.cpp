// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QMenu>

#include "App/Support/GraphStoreFixture.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SceneKit/Menus/AddMenuButton.hpp"
#include "UI/Support/UITest.hpp"

// The "+" menus against a patch store on the simulated hardware: what they offer, what choosing an
// entry adds, and which cards they report (written as their keys).

namespace fw {
namespace {

class AddMenusTest : public test::GraphStoreTest {
protected:
    AddMenusTest() {
        addDevice(inputDevice("mic"));
        addDevice(inputDevice("headset", 2));
        addDevice(outputDevice("spk"));
        addDevice(outputDevice("phones"));
        startPlayingProgram(7, SimulatedSignal::silence());
        store = makeStore("P");
        publishOwnDevice(*store);
        store->refresh();
        showDevices(*store);
        feed = std::make_unique<PatchViewFeed>(*store);
    }

    /// Each section as its title, then its entries: text, "(aus)" when it cannot be chosen.
    static std::vector<std::string> outline(const AddMenu& menu) {
        std::vector<std::string> lines;
        for (const auto& section : menu) {
            lines.push_back("# " + section.title);
            for (const auto& item : section.items) lines.push_back(item.text + (item.enabled ? "" : " (aus)"));
        }
        return lines;
    }

    /// The entries of one section, as outline() writes them.
    static std::vector<std::string> section(const AddMenu& menu, const std::string& title) {
        for (const auto& s : menu)
            if (s.title == title) {
                std::vector<std::string> lines;
                for (const auto& item : s.items) lines.push_back(item.text + (item.enabled ? "" : " (aus)"));
                return lines;
            }
        return {};
    }

    static const AddMenuItem& item(const AddMenu& menu, const std::string& text) {
        for (const auto& section : menu)
            for (const auto& entry : section.items)
                if (entry.text == text) return entry;
        throw std::out_of_range(text);
    }

    std::unique_ptr<GraphStore> store;
    std::unique_ptr<PatchViewFeed> feed;
    std::vector<std::string> added;
    AddMenus::OnAdded report = [this](const ElementRef& card) { added.push_back(CardGrid::key(card).value_or("?")); };
};

TEST_F(AddMenusTest, TheSourceMenuOffersWhatIsNotACardYet) {
    store->addSource("mic");
    const auto menu = AddMenus::sourceMenu(*feed, report);
    // The driver's devices are inputs like any other, but for the patch's own ("P"): it would hear itself.
    EXPECT_EQ(outline(menu), (std::vector<std::string>{"# System", "System-Audio (alles)", "# Hardware-Eingänge",
                                                       "Ferrowave 16ch", "headset", "# Programm-Audio", "player7"}));
    EXPECT_EQ(item(menu, "System-Audio (alles)").symbol, "macwindow.badge.plus");

    item(menu, "headset").action();
    item(menu, "System-Audio (alles)").action();
    item(menu, "player7").action();
    EXPECT_EQ(added, (std::vector<std::string>{"source|headset", "source|fw.system-audio", "source|org.example.player7"}));
    const auto after = AddMenus::sourceMenu(*feed, report);
    EXPECT_EQ(section(after, "System"), std::vector<std::string>{"System-Audio (alles) (aus)"});
    EXPECT_EQ(section(after, "Programm-Audio"), std::vector<std::string>{"Keine laufenden Apps — ↻ oben aktualisiert (aus)"});
}

// An addition the store refuses makes no card; the store says why, and the key is reported all the
// same: a loopback device that is already an output would feed the patch back into itself.
TEST_F(AddMenusTest, ARefusedAdditionStillReportsItsKey) {
    SimulatedDeviceSpec loopback = outputDevice("BlackHole 2ch");
    loopback.inputStreams = {2};
    addDevice(loopback);
    showDevices(*store);
    store->addSink("BlackHole 2ch");
    item(AddMenus::sourceMenu(*feed, report), "BlackHole 2ch").action();
    EXPECT_EQ(added, std::vector<std::string>{"source|BlackHole 2ch"});
    EXPECT_TRUE(store->errorMessage());
    EXPECT_EQ(store->sources().size(), 0u);
}

// Each chain entry reports the chain it added (nothing without a report); placed in a column over a lane,
// the chain takes over the lane's unchained sources, past the lanes it is only placed.
TEST_F(AddMenusTest, AChainAddedOverALaneIsWovenIntoIt) {
    for (const auto& [column, pairs, weaves] :
         std::vector<std::tuple<int, int, bool>>{{0, 1, true}, {1, 1, false}, {1, 2, true}, {0, 0, true}, {8, 8, false}})
        EXPECT_EQ(AddMenus::weavesIntoLane(column, pairs), weaves) << column << " of " << pairs;

    store->addSink("spk");
    store->addSource("mic");
    store->placeCard(ElementRef::output("spk"), 0);
    store->placeCard(ElementRef::source("mic"), 0);
    ASSERT_EQ(store->sources()[0].laneIndex, 0);
    EXPECT_EQ(outline(AddMenus::chainMenu(*feed, report)),
              (std::vector<std::string>{"# Filter", "Leerer Filter", "Stimm-Filter (High-Pass + Voice Isolation)"}));
    item(AddMenus::chainMenu(*feed, {}), "Leerer Filter").action();
    EXPECT_EQ(store->chains().size(), 1u);
    EXPECT_TRUE(added.empty());
    item(AddMenus::chainMenu(*feed, report), "Stimm-Filter (High-Pass + Voice Isolation)").action();
    ASSERT_EQ(store->chains().size(), 2u);
    EXPECT_EQ(added, std::vector<std::string>{"chain|" + store->chains().back().id.uuidString()});

    AddMenus::placeChain(*feed, store->chains()[0].id, 3);
    const UUID past = store->chains()[0].id;
    EXPECT_EQ(store->sources()[0].chainID, std::nullopt);
    AddMenus::placeChain(*feed, store->chains()[1].id, 0);
    const UUID over = store->chains()[1].id;
    EXPECT_EQ(store->sources()[0].chainID, over);
    EXPECT_EQ(store->document().cardColumns().at("chain|" + past.uuidString()), 3);
    EXPECT_EQ(store->document().cardColumns().at("chain|" + over.uuidString()), 0);
}

TEST_F(AddMenusTest, TheTargetMenuOffersOutputsSpeakersAndTheNextLane) {
    store->addSink("spk");
    AirPlayMenuChoices airPlay;
    int searches = 0;
    airPlay.start = [&] { ++searches; };
    EXPECT_EQ(outline(AddMenus::targetMenu(*feed, airPlay, report)),
              (std::vector<std::string>{"# Ausgang (Hardware)", "Ferrowave 16ch", "phones", "# AirPlay",
                                        "AirPlay-Lautsprecher suchen … (fragt nach „Lokales Netzwerk“)",
                                        "# Dado (nach draußen: OBS/DAW)", "Dado hinzufügen (Kanal 3 & 4)"}));
    item(AddMenus::targetMenu(*feed, airPlay, report), "AirPlay-Lautsprecher suchen … (fragt nach „Lokales Netzwerk“)")
        .action();
    EXPECT_EQ(searches, 1);

    airPlay.started = true;
    EXPECT_EQ(section(AddMenus::targetMenu(*feed, airPlay, report), "AirPlay"),
              std::vector<std::string>{"Keine AirPlay-Lautsprecher im Netz (aus)"});
    airPlay.receivers = {{"AA11", "Küche", "AudioAccessory5,1", "braucht Kopplung (HomePod)"},
                         {"BB22", "Wohnzimmer", "AirPort10,115", std::nullopt},
                         {"CC33", "Bad", std::nullopt, std::nullopt}};
    auto menu = AddMenus::targetMenu(*feed, airPlay, report);
    EXPECT_EQ(section(menu, "AirPlay"), (std::vector<std::string>{"Küche — braucht Kopplung (HomePod) (aus)",
                                                                  "Wohnzimmer · AirPort10,115", "Bad"}));
    item(menu, "Wohnzimmer · AirPort10,115").action();
    item(menu, "phones").action();
    EXPECT_EQ(added, (std::vector<std::string>{"output|airplay:BB22", "output|phones"}));
    // A speaker that is already an output is not offered again.
    menu = AddMenus::targetMenu(*feed, airPlay, report);
    EXPECT_THROW(item(menu, "Wohnzimmer · AirPort10,115"), std::out_of_range);
}

TEST_F(AddMenusTest, TheLaneEntryAddsTheNextPairUpToEight) {
    const std::string own = store->ownDeviceUID();
    auto lane = [&] { return AddMenus::targetMenu(*feed, {}, report).back().items.at(0); };
    auto pairs = [&] {
        return std::find_if(store->sinks().begin(), store->sinks().end(),
                            [&](const PatchEndpoint& e) { return e.uid == own; })->pairCount;
    };
    EXPECT_EQ(lane().text, "Dado hinzufügen (Kanal 3 & 4)");
    lane().action();
    EXPECT_EQ(pairs(), 2);
    EXPECT_EQ(added, std::vector<std::string>{"channel|1"});
    store->setSinkPairCount(own, 8);
    EXPECT_EQ(lane().text, "Dado hinzufügen (Kanal 17 & 18)");
    EXPECT_FALSE(lane().enabled);

    // A patch without its own device's sink offers the second lane too; choosing it changes nothing
    // and still reports the lane.
    auto unpublished = makeStore("Q");
    added.clear();
    const auto before = unpublished->sinks();
    PatchViewFeed unpublishedFeed(*unpublished);
    auto entry = AddMenus::targetMenu(unpublishedFeed, {}, report).back().items.at(0);
    EXPECT_EQ(entry.text, "Dado hinzufügen (Kanal 3 & 4)");
    entry.action();
    EXPECT_EQ(unpublished->sinks(), before);
    EXPECT_EQ(added, std::vector<std::string>{"channel|1"});
}

// The menus as they open: titled sections, the devices with their labels, disabled entries.
TEST_F(AddMenusTest, MenusAsTheyOpen) {
    store->addSink("spk");
    auto* sources = AddMenuButton::forSources(*feed, report);
    auto* targets = AddMenuButton::forTargets(*feed, [] { return AirPlayMenuChoices{}; }, report);
    std::unique_ptr<QWidget> owner(new QWidget);
    sources->setParent(owner.get());
    targets->setParent(owner.get());
    EXPECT_EQ(sources->toolTip(), uiText("Quelle hinzufügen (Hardware-Eingang oder Programm-Audio)"));
    std::unique_ptr<AddMenuButton> chains(AddMenuButton::forChains(*feed, report));
    EXPECT_EQ(chains->toolTip(), uiText("Neuen Filter anlegen"));
    for (auto [button, name] : {std::pair{sources, "menu-add-source"}, std::pair{targets, "menu-add-target"}}) {
        auto menu = button->makeMenu();
        menu->popup(QPoint(0, 0));
        test::settle();
        EXPECT_FALSE(test::saveScreenshot(*menu, name).isNull());
        menu->close();
    }
    // Choosing an entry of the open menu adds the card.
    auto menu = targets->makeMenu();
    for (QAction* action : menu->actions())
        if (action->text() == qs("phones")) action->trigger();
    EXPECT_EQ(added, std::vector<std::string>{"output|phones"});
}

}  // namespace
}  // namespace fw
