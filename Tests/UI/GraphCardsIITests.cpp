// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsRectItem>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "App/PatchModel/CuratedFilters.hpp"
#include "FerrowaveCore/Units/BuiltIn/BuiltInAudioUnits.hpp"
#include "Foundation/Subscription.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Controls/CardCloseButton.hpp"
#include "UI/Controls/GraphSettingsButton.hpp"
#include "UI/Controls/PowerButton.hpp"
#include "UI/Graph/Grid/GraphAddCard.hpp"
#include "UI/Meters/LiveLevels.hpp"
#include "UI/Meters/MeterStripView.hpp"
#include "UI/SceneKit/Cards/CardSymbolButton.hpp"
#include "UI/SceneKit/Cards/ChainCard.hpp"
#include "UI/SceneKit/Cards/ChainCardItem.hpp"
#include "UI/SceneKit/Cards/CompactFilterBar.hpp"
#include "UI/SceneKit/Cards/GraphCardMetrics.hpp"
#include "UI/SceneKit/Cards/LinkGroupCard.hpp"
#include "UI/SceneKit/Cards/LinkGroupCardItem.hpp"
#include "UI/SceneKit/Cards/RenameField.hpp"
#include "UI/SceneKit/GraphQt.hpp"
#include "UI/SceneKit/Lanes/LaneNames.hpp"
#include "UI/SceneKit/Lanes/SpurLaneBackground.hpp"
#include "UI/SceneKit/Lanes/SpurLaneFootItem.hpp"
#include "UI/Support/CardScene.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;

// The patch of the card scene with two chains (the microphone through "Stimme", whose reverb is
// bypassed; the music through "Musik" with five effects), the music and system audio as a source group,
// the two outputs as an output group and three lanes, the second one named; shown as the graph pane
// will: sources, chains, outputs and lane feet in rows, the lanes as bands behind them.
class GraphCardsIITest : public test::CardSceneTest {
protected:
    // The cards are 360 wide, so a pitch of 396 leaves a gap of 36 between columns; columns 0, 1
    // and 2 start at x = 127, 523 and 919.
    static constexpr double pitch = 396;
    static constexpr double left = 28 + 81 + 18;  // room for a group's strip before the first card

    // GoogleTest builds a new fixture for each test, so this patch and its cards are set up afresh
    // each time. The store is filled first and the cards are made from it afterwards.
    GraphCardsIITest() {
        registerBuiltInAudioUnits();
        store->addChain();
        store->addChain();
        // The ids are copied out here, and later lookups go by id, so the tests need not hold on
        // to entries of the store.
        voice = store->chains()[0].id;
        music = store->chains()[1].id;
        store->renameChain(voice, "Stimme");
        store->renameChain(music, "Musik");
        // The order decides the slot indices: the third one added here becomes slots[2], which is
        // the one switched off further down and checked for in the bar.
        for (const auto* curated :
             {&CuratedFilters::ausgleich(), &CuratedFilters::klangfarbe(), &CuratedFilters::hall()})
            store->addCuratedFilter(*curated, voice);
        for (const auto* curated :
             {&CuratedFilters::waerme(), &CuratedFilters::schutz(), &CuratedFilters::lautheit(),
              &CuratedFilters::equalizer(), &CuratedFilters::entrauschen()})
            store->addCuratedFilter(*curated, music);
        store->toggleFilter(store->chains()[0].slots[2].id);
        store->setSourceChain(micUID, voice);
        store->setSourceChain(programUID, music);
        guests = store->createLinkGroup(LinkGroup::Kind::source, "Gäste", {programUID, "fw.system-audio"});
        monitors = store->createLinkGroup(LinkGroup::Kind::sink, "Monitore", {speakersUID, headphonesUID});
        // The start value lies well away from 0.125 and from zero, the values the tests drag or
        // click this gain to, so a gesture that does nothing is noticed.
        store->setLinkGroupGain(monitors, 0.5f);
        own = store->ownDeviceUID();
        // Three pairs give lanes 0 to 2. Lane 0 stays without a name on purpose of the rename
        // test, which expects its field to start empty.
        store->setSinkPairCount(own, 3);
        store->setPairName(own, 1, "Podcast");
        store->setPairGain(own, 2, 0.5f);
        test::settle();

        clearCards();
        // The band is handed its label as finished text, so it has to be made after the pair names
        // are in the store.
        for (int lane = 0; lane < 3; ++lane) {
            auto* band = new SpurLaneBackground(lane, LaneNames::displayName(PatchSnapshot::of(*store), lane), false, true);
            // A band runs from the top of the scene past the last row: rowY(3) is 64 + 3 * 292 =
            // 940, plus 175 for the foot and 28 below it makes 1143.
            band->setRect(QRectF(left + lane * pitch, 0, 360, rowY(3) + 175 + 28));
            scene.addItem(band);
            // The scene owns what is added to it; this vector and the others like it keep plain
            // pointers for the tests to reach the items by index.
            bands.push_back(band);
        }
        int slot = 0;
        // The two grouped sources come first because a group's container covers adjacent columns
        // counted from the left. The microphone takes the third column, yet is passed index 0,
        // while the other two are passed 1 and 2.
        for (const auto& [uid, side] : std::vector<std::pair<std::string, PatchEndpointCardItem::Side>>{
                 {programUID, PatchEndpointCardItem::Side::source},
                 {"fw.system-audio", PatchEndpointCardItem::Side::source},
                 {micUID, PatchEndpointCardItem::Side::source}}) {
            auto* card = new PatchEndpointCardItem(*feed, side, uid, slot == 2 ? 0 : slot + 1, {});
            card->setConnectorEdges({CardConnectorEdge::bottom});
            // The slot moves on here, after the line that makes the card has read it for the
            // index.
            card->setPos(left + slot++ * pitch, rowY(0));
            scene.addItem(card);
        }
        slot = 0;
        for (const auto& uid : {speakersUID, headphonesUID}) {
            auto* card = new PatchEndpointCardItem(*feed, PatchEndpointCardItem::Side::sink, uid, slot, {});
            // Outputs stand between the chains above and the lane feet below, hence connectors on
            // both edges, where the sources have them at the bottom alone.
            card->setConnectorEdges({CardConnectorEdge::top, CardConnectorEdge::bottom});
            card->setPos(left + slot++ * pitch, rowY(2));
            scene.addItem(card);
        }
        for (int i = 0; i < 2; ++i) {
            ChainCardItem::Context context;
            context.isSelected = i == 0;
            // The handler outlives this pass of the loop, so it takes i by value; the card that
            // was opened can then be told by the number left in opened.
            context.onOpen = [this, i](std::optional<UUID>) { opened = i; };
            auto* card = new ChainCardItem(*feed, i == 0 ? voice : music, i, context);
            card->setConnectorEdges({CardConnectorEdge::top, CardConnectorEdge::bottom});
            // Each chain stands below its source: the voice in column 2 under the microphone, the
            // music in column 0 under the first source. Column 1 stays free for the add card.
            card->setPos(left + (i == 0 ? 2 : 0) * pitch, rowY(1));
            scene.addItem(card);
            chains.push_back(card);
        }
        // The order of these calls fixes the indices the tests use: strips[0] is the source group,
        // strips[1] the output group.
        group(guests, 0, 2);
        group(monitors, 2, 2);
        for (int lane = 0; lane < 3; ++lane) {
            SpurLaneFootItem::Context context;
            // An empty handler is enough here, as no test opens a lane's settings. The density
            // test takes this lane's foot and checks the meter against the settings part when
            // there is one.
            if (lane == 1) context.onOpenSettings = [] {};
            auto* foot = new SpurLaneFootItem(*feed, lane, context);
            foot->setSize({360, 175});
            foot->setPos(left + lane * pitch, rowY(3));
            scene.addItem(foot);
            feet.push_back(foot);
        }
        auto* plus = new QToolButton();
        plus->setText(QStringLiteral("+"));
        addCard = new GraphAddCard(plus, "Filter", addHover);
        addCard->setPos(left + pitch, rowY(1));
        scene.addItem(addCard);
        scene.setSceneRect(0, 0, left + 3 * pitch + 28, rowY(3) + 175 + 28);
        // The view gets the size of the scene, 1343 by 1143, so that at scale one there is room
        // for the rows and lanes the pointer events are aimed at.
        view.resize(scene.sceneRect().size().toSize());
        test::settle();
    }

    // The lanes' labels stand above the first row, as behind the pane's lead-in.
    static double rowY(int row) { return 64 + row * (220 + 72); }

    // A group's strip before its members, in the group's container.
    void group(const UUID& id, int row, int members) {
        // The id must belong to a group in the store, since g is dereferenced right after the
        // search.
        const LinkGroup* g = nullptr;
        for (const auto& candidate : store->linkGroups())
            if (candidate.id == id) g = &candidate;
        const QColor colour = LinkGroupCard::color(store->linkGroups(), *g);
        // The container reaches 9 beyond its contents on each side. For two members it starts at
        // 19 and is 99 + 792 - 36 + 18 = 873 wide, so it ends at 892, which is 9 past the second
        // card's right edge at 127 + 396 + 360 = 883. The height of 238 is a row's 220 plus the
        // same margins.
        auto* container =
            new QGraphicsRectItem(QRectF(28 - 9, rowY(row) - 9, left - 28 + members * pitch - 36 + 18, 238));
        container->setBrush(Color::withOpacity(colour, 0.1));
        container->setPen(QPen(Color::withOpacity(colour, 0.45), 1));
        // Items start at z value 0, so -1 keeps the container behind the cards, although it is
        // added after them.
        container->setZValue(-1);
        scene.addItem(container);
        // The first value makes the strip stand upright; the test of direction switches relies on
        // that starting state.
        auto* strip = new LinkGroupCardItem(*feed, id, {true, 360, [] {}, false});
        strip->setPos(28, rowY(row));
        scene.addItem(strip);
        strips.push_back(strip);
    }

    // Searches anew on each call, so a check sees the store as it is at that moment. An unknown id
    // throws, which fails the test instead of returning a reference to nothing.
    const FilterChain& chain(const UUID& id) const {
        for (const auto& c : store->chains())
            if (c.id == id) return c;
        throw std::logic_error("no chain");
    }
    // Unlike chain(), a missing group is a valid answer here: null is how a test sees that the
    // group was dissolved.
    const LinkGroup* linkGroup(const UUID& id) const {
        for (const auto& g : store->linkGroups())
            if (g.id == id) return &g;
        return nullptr;
    }
    // Sends what Qt delivers for a real double click: a full press and release first, then the
    // double-click event in place of the second press. Whatever a single click does at that point
    // therefore happens too, before the double click takes effect.
    void doubleClick(QPointF at) {
        pointer(QEvent::MouseMove, at);
        pointer(QEvent::MouseButtonPress, at, Qt::LeftButton);
        pointer(QEvent::MouseButtonRelease, at);
        pointer(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        pointer(QEvent::MouseButtonRelease, at);
        test::settle();
    }

    UUID voice, music, guests, monitors;
    std::string own;
    // Empty until a chain card's onOpen runs, so comparing it with 0 also fails when the handler
    // was not called at all.
    std::optional<int> opened;
    std::vector<ChainCardItem*> chains;
    std::vector<LinkGroupCardItem*> strips;
    std::vector<SpurLaneFootItem*> feet;
    std::vector<SpurLaneBackground*> bands;
    // The hover state the add card reports into; the tests read it back here, and the second card
    // made in the plate test is given the same object.
    AddCardHover addHover;
    GraphAddCard* addCard = nullptr;
};

TEST_F(GraphCardsIITest, ChainsGroupsAndLanes) {
    hardware.setInputSignal(micUID, SimulatedSignal::sine(220, 0.5f));
    start(*store);
    test::advanceUI(300ms);
    shoot("graph-cards-chains-groups-lanes");
    EXPECT_EQ(chains[1]->filterBar()->toggles().size(), 5u);
    EXPECT_FALSE(chains[0]->filterBar()->toggles()[2]->slot().enabled);

    // All five effects show whole in the bar, which ends before the status tile.
    const CompactFilterBar& bar = *chains[1]->filterBar();
    // The bar's own area, with its origin at 0, 0. The toggles are mapped into the bar's
    // coordinates before the comparison, which holds even if they sit in a nested widget.
    const QRect barArea(QPoint(), bar.size());
    for (const CompactFilterToggle* toggle : bar.toggles())
        EXPECT_TRUE(barArea.contains(QRect(toggle->mapTo(&bar, QPoint()), toggle->size())))
            << ChainCard::slotName(toggle->slot()) << " in a bar " << bar.width() << " wide";
    // The bar's right edge is mapped into the card's container, because the layout's positions are
    // compared in those coordinates.
    EXPECT_LE(bar.mapTo(chains[1]->container(), QPoint(bar.width(), 0)).x(), chains[1]->layout().module.x);
}

TEST_F(GraphCardsIITest, TheChainCardsControlsCallTheStore) {
    ChainCardItem* card = chains[0];
    // Bypass the first effect, and back.
    click(centre(*card->filterBar()->toggles()[0]));
    // Both sides are checked after a click: the store has taken the change, and the card's toggle
    // shows the slot as it now is.
    EXPECT_FALSE(chain(voice).slots[0].enabled);
    EXPECT_FALSE(card->filterBar()->toggles()[0]->slot().enabled);
    click(centre(*card->filterBar()->toggles()[0]));
    EXPECT_TRUE(chain(voice).slots[0].enabled);

    click(centre(*card->powerButton()));
    EXPECT_FALSE(chain(voice).enabled);
    EXPECT_EQ(card->statusText(), "OFF");
    click(centre(*card->settingsButton()));
    EXPECT_EQ(opened, 0);

    // The meter: half height gives 0.125, a double click unity.
    MeterStripView* meter = card->meter();
    const QPointF middle = centre(*meter);
    click(middle);
    EXPECT_NEAR(chain(voice).gain, 0.125f, 0.01);
    // The first click of the pair lands on the middle again and would leave 0.125, so reading 1
    // shows that the double click has the last word.
    doubleClick(middle);
    EXPECT_FLOAT_EQ(chain(voice).gain, 1.0f);
}

// The chain card's and the group strip's faders are one gesture each: shown where they are held while
// they move, stored and told once when let go.
TEST_F(GraphCardsIITest, ChainAndGroupFadersStoreOncePerGesture) {
    struct Case {
        const char* what;
        MeterStripView* meter;
        // A function rather than a value, so that the gain is read from the store again before,
        // during and after the drag.
        std::function<float()> stored;
    };
    const Case cases[] = {
        {"a chain's gain", chains[0]->meter(), [&] { return chain(voice).gain; }},
        {"a group's gain", strips[1]->meter(), [&] { return linkGroup(monitors)->gain; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float before = c.stored();
        int told = 0;
        // Declared after told, so it is destroyed before the counter it writes to. Both live for
        // one case, which keeps the counts apart.
        const Subscription counting = store->changed.connect([&](const PatchChange&) { ++told; });
        const QPointF middle = centre(*c.meter);
        // The longer side tells which way the fader runs. Its low end is at the left when lying
        // and at the bottom when upright, taken one pixel inside so that the pointer stays on the
        // meter: at a height of 100 that is 49 below the middle.
        const bool horizontal = c.meter->width() > c.meter->height();
        const QPointF low = horizontal ? middle - QPointF(c.meter->width() / 2.0 - 1, 0)
                                       : middle + QPointF(0, c.meter->height() / 2.0 - 1);
        pointer(QEvent::MouseMove, middle);
        pointer(QEvent::MouseButtonPress, middle, Qt::LeftButton);
        // The move carries the held left button, which makes it a drag and not a hover.
        pointer(QEvent::MouseMove, low, Qt::LeftButton);
        test::settle();
        EXPECT_LT(c.meter->model().lineFracs.front(), 0.02) << "shown where it is held";
        // Exact equality is right for a float here, as nothing may have been written to the store
        // between the two readings.
        EXPECT_EQ(c.stored(), before) << "not stored yet";
        EXPECT_EQ(told, 0);
        pointer(QEvent::MouseButtonRelease, low);
        test::settle();
        EXPECT_LT(c.stored(), 0.01f);
        EXPECT_EQ(told, 1);
    }
}

TEST_F(GraphCardsIITest, RenamingAChainInPlace) {
    ChainCardItem* card = chains[1];
    // The point is in the card's own coordinates and has to hit its name; the pointer helpers work
    // in scene coordinates, hence the mapping.
    doubleClick(card->mapToScene(QPointF(150, 30)));
    ASSERT_TRUE(card->rename().isRenaming());
    RenameField* field = card->renameField();
    EXPECT_EQ(field->text(), QStringLiteral("Musik"));
    // Selecting the old name makes the typed text replace it instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("  Playlist "));
    QTest::keyClick(field, Qt::Key_Return);
    test::settle();
    EXPECT_EQ(chain(music).name, "Playlist");  // the store trims
    EXPECT_FALSE(card->rename().isRenaming());

    // The second round goes through beginRename() directly and types into the field fetched
    // earlier, so the card has to use the same field for each renaming.
    card->beginRename();
    QTest::keyClicks(field, QStringLiteral("Nein"));
    QTest::keyClick(field, Qt::Key_Escape);
    test::settle();
    EXPECT_EQ(chain(music).name, "Playlist");

    card->beginRename();
    field->setText(QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);  // blanks leave the name
    test::settle();
    EXPECT_EQ(chain(music).name, "Playlist");
}

TEST_F(GraphCardsIITest, TheGroupStripMutesFoldsSetsItsGainAndDissolves) {
    LinkGroupCardItem* strip = strips[1];
    click(centre(*strip->muteButton()));
    EXPECT_TRUE(linkGroup(monitors)->muted);
    EXPECT_EQ(strip->muteButton()->model().symbol, "speaker.slash.fill");
    click(centre(*strip->chevron()));
    EXPECT_TRUE(store->collapsedLinkGroups().contains(monitors));
    EXPECT_EQ(strip->chevron()->model().symbol, "chevron.right");

    MeterStripView* meter = strip->meter();
    // The gain was set to 0.5 in the fixture, so 0.125 can only come from this click. The group is
    // muted and folded by now, and its fader still has to work.
    click(centre(*meter));
    EXPECT_NEAR(linkGroup(monitors)->gain, 0.125f, 0.01);

    auto menu = strip->makeMenu();
    // The entry is found by its visible text, so a change of the wording has to be made here as
    // well. The action belongs to the menu, which must stay alive until it has been triggered.
    QAction* dissolve = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Gruppe auflösen")) dissolve = action;
    ASSERT_NE(dissolve, nullptr);
    dissolve->trigger();
    test::settle();
    EXPECT_EQ(linkGroup(monitors), nullptr);
}

TEST_F(GraphCardsIITest, LaneFeetRenameMuteAndRemoveTheLastLane) {
    SpurLaneFootItem* foot = feet[0];
    // The part's rectangle is in the foot's coordinates; its centre is converted to a Qt point and
    // then mapped to the scene.
    doubleClick(foot->mapToScene(toQt(foot->parts().name.center())));
    ASSERT_TRUE(foot->rename().isRenaming());
    EXPECT_EQ(foot->renameField()->text(), QString());  // an unnamed lane starts empty
    QTest::keyClicks(foot->renameField(), QStringLiteral("Straße"));
    QTest::keyClick(foot->renameField(), Qt::Key_Return);
    test::settle();
    EXPECT_EQ(store->pairName(own, 0), "Straße");
    // The store keeps the name as typed, while the lane's label is in capitals, where one ß
    // becomes SS.
    EXPECT_EQ(LaneNames::displayName(PatchSnapshot::of(*store), 0), "STRASSE");
    test::settle();
    // The width given by setRect() must hold: a new label may not widen the band beyond its lane.
    EXPECT_EQ(bands[0]->boundingRect().width(), 360);

    click(centre(*foot->powerButton()));
    EXPECT_TRUE(store->isPairMuted(own, 0));
    // The button shows the opposite of the stored flag: a muted pair is a power button that is
    // off.
    EXPECT_FALSE(foot->powerButton()->isOn());

    // Only the last lane offers its removal, and only under the pointer.
    SpurLaneFootItem* last = feet[2];
    pointer(QEvent::MouseMove, last->mapToScene(QPointF(100, 100)));
    test::settle();
    // isVisibleTo() asks whether the button would show if its parent did, so the answer does not
    // depend on a window being open, as isVisible() would.
    EXPECT_TRUE(last->closeButton()->isVisibleTo(last->closeButton()->parentWidget()));
    pointer(QEvent::MouseMove, feet[1]->mapToScene(QPointF(100, 100)));
    test::advanceUI(100ms);
    EXPECT_FALSE(feet[1]->closeButton()->isVisibleTo(feet[1]->closeButton()->parentWidget()));
    // The pointer has to return to the last lane first, since its close button is offered under
    // the pointer and must be there to be clicked.
    pointer(QEvent::MouseMove, last->mapToScene(QPointF(100, 100)));
    test::settle();
    click(centre(*last->closeButton()));
    EXPECT_EQ(LaneFoot::pairCount(PatchSnapshot::of(*store)), 2);
}

// A density switch there and back, or a group strip standing up and lying down again, makes the meter
// anew: the one before goes, so that only one meter shows, in the place the parts leave it.
TEST_F(GraphCardsIITest, OneMeterShowsInItsPlaceAfterEveryDensityOrDirectionSwitch) {
    // The meters that show among a card's widgets.
    const auto meters = [](QWidget& container) {
        std::vector<QRect> shown;
        // LiveLevels is asked for by dynamic_cast on each direct child. A meter that is hidden
        // does not count, so the result is what a user would see, with the rectangles in the
        // container's coordinates.
        for (QWidget* child : container.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (dynamic_cast<LiveLevels*>(child) && child->isVisibleTo(&container)) shown.push_back(child->geometry());
        return shown;
    };
    SpurLaneFootItem& foot = *feet[1];
    QWidget& footWidgets = *foot.powerButton()->parentWidget();
    // Going there and back twice also catches meters that pile up with each switch, which a single
    // change might not reveal.
    for (const GraphCardDensity density :
         {GraphCardDensity::minimal, GraphCardDensity::full, GraphCardDensity::minimal, GraphCardDensity::full}) {
        // Starting from a copy of the present context changes the density alone and keeps the
        // rest, such as the settings handler.
        SpurLaneFootItem::Context context = foot.context();
        context.density = density;
        foot.setContext(context);
        test::settle();
        const auto shown = meters(footWidgets);
        ASSERT_EQ(shown.size(), 1u) << "density " << static_cast<int>(density);
        // Part rectangles can have fractions; toAlignedRect() rounds them outwards to whole
        // pixels, which makes the checks against overlapping the stricter ones.
        EXPECT_TRUE(shown.front().intersects(toQt(foot.parts().meter).toAlignedRect()));
        EXPECT_FALSE(shown.front().intersects(toQt(foot.parts().name).toAlignedRect()));
        if (foot.parts().settings) {
            EXPECT_FALSE(shown.front().intersects(toQt(*foot.parts().settings).toAlignedRect()));
        }
    }
    test::saveScreenshot(view, "lane-feet-after-density-switches");

    LinkGroupCardItem& strip = *strips[0];
    QWidget& stripWidgets = *strip.muteButton()->parentWidget();
    // The strip was made upright, so the first value is already a real switch, as are the two
    // after it.
    for (const bool vertical : {false, true, false}) {
        strip.setContext({vertical, 360, [] {}, false});
        test::settle();
        EXPECT_EQ(meters(stripWidgets).size(), 1u) << (vertical ? "upright" : "lying");
    }
}

TEST_F(GraphCardsIITest, AddCardsShowTheirPlateWhileHovered) {
    EXPECT_EQ(addCard->plateOpacity(), 0);
    EXPECT_EQ(addCard->accessibleLabel(), "Filter hinzufügen");
    // Entering needs time to show: the events are settled first, then 200 ms pass for the plate to
    // reach full opacity.
    pointer(QEvent::MouseMove, addCard->mapToScene(QPointF(20, 20)));
    test::settle();
    test::advanceUI(200ms);
    EXPECT_TRUE(addHover.isHovered());
    EXPECT_DOUBLE_EQ(addCard->plateOpacity(), 1.0);
    shoot("graph-add-card-hovered");
    // This point lies in the empty corner of the scene, left of the group containers at x = 19 and
    // above the first row at y = 64.
    pointer(QEvent::MouseMove, QPointF(5, 5));
    test::advanceUI(100ms);
    test::advanceUI(200ms);
    EXPECT_FALSE(addHover.isHovered());
    EXPECT_DOUBLE_EQ(addCard->plateOpacity(), 0.0);
}

// The plate is drawn once per zoom and card size and copied after that: what a card shows after the zoom
// or the size changed is what a card made then and there shows, not the picture of before.
TEST_F(GraphCardsIITest, AnAddCardsPlateFollowsTheZoomAndTheCardSize) {
    // Takes the picture from the view and not from the card, so it includes the zoom and whatever
    // lies behind the card. Waiting first lets pending changes reach the screen.
    const auto shown = [&](GraphAddCard& card) {
        test::settle();
        return view.grab(view.mapFromScene(card.sceneBoundingRect()).boundingRect()).toImage();
    };
    const auto beckoning = [&](GraphAddCard& card) {
        card.setBeckoning(true);
        test::settle();
        test::advanceUI(200ms);
        // Guards the comparison below: with an invisible plate two pictures would match without
        // showing anything about it.
        EXPECT_GT(card.plateOpacity(), 0.3);
    };
    view.show();
    beckoning(*addCard);
    // The picture is thrown away; drawing it once leaves a plate made at scale one and full
    // density, which the cases below must not get to see again.
    shown(*addCard);
    struct Case {
        double scale;
        const char* density;
        const char* accent;
    };
    // Each case differs from the one before in a single point: first the zoom, then the density,
    // the zoom again and last the accent colour. A mismatch thus points at the change that was not
    // followed.
    for (const Case c : {Case{1.37, "full", "#9D7BFF"}, Case{1.37, "minimal", "#9D7BFF"},
                         Case{0.85, "minimal", "#9D7BFF"}, Case{0.85, "minimal", "#FF6B3D"}}) {
        UserDefaults::standard().set(GraphCardMetrics::densityKey, PlistValue(std::string(c.density)));
        UserDefaults::standard().set(Color::accentKey, PlistValue(std::string(c.accent)));
        addCard->updateSize();
        view.setTransform(QTransform::fromScale(c.scale, c.scale));
        const QImage kept = shown(*addCard);
        // The old card makes way so that the next picture holds the new one alone.
        addCard->hide();
        auto* plus = new QToolButton();
        plus->setText(QStringLiteral("+"));
        GraphAddCard fresh(plus, "Filter", addHover);
        // The same position puts the same piece of lane behind both cards, without which the
        // pictures could not be equal.
        fresh.setPos(addCard->pos());
        scene.addItem(&fresh);
        beckoning(fresh);
        EXPECT_EQ(kept, shown(fresh)) << c.scale << " " << c.density << " " << c.accent;
        // The card lives on the stack while a scene deletes the items it still owns, so it is
        // taken out before it goes out of scope.
        scene.removeItem(&fresh);
        addCard->show();
    }
    // The defaults are shared and outlast this test, so the density and accent are put back for
    // those that follow. The checks above are EXPECTs, which let a failing case carry on to this
    // point.
    UserDefaults::standard().set(GraphCardMetrics::densityKey, PlistValue(std::string("full")));
    UserDefaults::standard().remove(Color::accentKey);
}

}  // namespace
}  // namespace fw
