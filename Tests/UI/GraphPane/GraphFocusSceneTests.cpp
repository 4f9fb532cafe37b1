// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QTest>

#include "App/PatchModel/CableSoundGate.hpp"
#include "UI/Graph/Grid/GraphGridDropIndicator.hpp"
#include "UI/Graph/Pane/CardFocusTreatment.hpp"
#include "UI/Graph/Pane/GraphPaneCables.hpp"
#include "UI/SceneKit/GraphQt.hpp"
#include "UI/Support/CardScene.hpp"
#include "UI/Support/UITest.hpp"

// The cables of a real patch in the graph's scene over its cards: resting the pointer on a port lights
// the signal path through its card and fades the rest; a dragged card shows where it would land.

namespace fw {
namespace {

using namespace std::chrono_literals;

class GraphFocusSceneTest : public test::CardSceneTest {
protected:
    GraphFocusSceneTest() {
        // The microphone into the speakers, the music into the headphones, nothing else.
        for (const auto& route : std::vector<RouteConfig>(store->routes())) store->removeRoute(route.id);
        store->ensureRoute(std::string(micUID), std::nullopt, std::nullopt, speakersUID, 0);
        store->ensureRoute(std::string(programUID), std::nullopt, std::nullopt, headphonesUID, 0);
        cables = std::make_unique<GraphPaneCables>(*feed, sound);
        scene.addItem(cables->overlay());
        cables->overlay()->attachScrollHost(*view.viewport());
        highlighted = cables->highlightChanged.connect([this] { showCardFocus(cables->highlight(), focusCards()); });
        layOut();
    }

    ~GraphFocusSceneTest() override {
        highlighted = {};
        cables.reset();
    }

    void layOut() {
        std::vector<const PortPublisher*> cards;
        for (const auto& e : store->sources()) cards.push_back(sourceCard(e.uid));
        for (const auto& e : store->sinks())
            if (auto* card = sinkCard(e.uid)) cards.push_back(card);
        cables->overlay()->setSize(scene.sceneRect().size());
        cables->setLayout({flow, 36, 96});
        cables->setPorts(collectPorts(cards));
        test::settle();
    }

    std::vector<FocusedCard> focusCards() const {
        const std::string system(GraphStore::systemAudioUID);
        return {{sourceCard(micUID), ElementRef::source(micUID), false},
                {sourceCard(programUID), ElementRef::source(programUID), false},
                {sourceCard(system), ElementRef::source(system), false},
                {sourceCard(goneUID), ElementRef::source(goneUID), false},
                {sinkCard(speakersUID), ElementRef::output(speakersUID), true},
                {sinkCard(headphonesUID), ElementRef::output(headphonesUID), true}};
    }

    QPointF port(const std::string& id) const { return toQt(cables->overlay()->model().portPoints().at(id)); }

    CableSoundGate sound;
    std::unique_ptr<GraphPaneCables> cables;
    Subscription highlighted;
};

TEST_F(GraphFocusSceneTest, RestingOnAPortLightsItsPathAndFadesTheRest) {
    ASSERT_EQ(cables->cables().size(), 2u);
    pointer(QEvent::MouseMove, port("src0.out"));
    test::settle();
    test::advanceUI(200ms);
    EXPECT_EQ(cables->highlight().cableIDs, (std::set<std::string>{"src0.out→out0.in"}));
    const std::vector<std::tuple<PatchEndpointCardItem*, double, double>> expected{
        {sourceCard(micUID), 1.0, 0}, {sourceCard(programUID), 0.24, 0},
        {sinkCard(speakersUID), 1.0, 4}, {sinkCard(headphonesUID), 0.24, 0}};
    for (const auto& [card, opacity, border] : expected) {
        EXPECT_DOUBLE_EQ(card->opacity(), opacity) << card->ports().out.value_or(card->ports().in.value_or(""));
        EXPECT_DOUBLE_EQ(card->focusBorderWidth(), border);
    }
    EXPECT_FALSE(shoot("graph-focus-hover").isNull());

    // Away from every port everything comes back.
    pointer(QEvent::MouseMove, port("src0.out") + QPointF(180, -60));
    test::settle();
    test::advanceUI(200ms);
    EXPECT_FALSE(cables->highlight().active());
    for (const auto& [card, opacity, border] : expected) {
        EXPECT_DOUBLE_EQ(card->opacity(), 1.0);
        EXPECT_DOUBLE_EQ(card->focusBorderWidth(), 0);
    }
}

// A card dragged over the grid shows where it would land, moving from cell to cell, and the box
// fades away when the drag is over.
TEST_F(GraphFocusSceneTest, ADraggedCardShowsWhereItWouldLand) {
    auto* indicator = new GraphGridDropIndicator();
    scene.addItem(indicator);
    indicator->setCardSize(sourceCard(micUID)->size());
    drop.onChange = [&] {
        if (!drop.target()) return indicator->showAt(std::nullopt);
        // The same cells the cards stand in: the row of the card's stage, the slot under the pointer.
        const PatchEndpointCardItem* row = drop.target()->stage == 0 ? sourceCard(micUID) : sinkCard(speakersUID);
        const double pitch = row->size().width() + 36;
        indicator->showAt(QPointF(28 + drop.target()->slot * pitch, row->pos().y()));
    };
    drop.begin("source|" + std::string(micUID));
    const QPointF overThird = sourceCard(GraphStore::systemAudioUID.data())->sceneBoundingRect().center();
    drop.moved(fromQt(overThird), GraphCardMetrics::density());
    test::settle();
    test::advanceUI(300ms);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_DOUBLE_EQ(indicator->opacity(), 1.0);
    EXPECT_EQ(indicator->pos(), sourceCard(GraphStore::systemAudioUID.data())->pos());
    EXPECT_FALSE(shoot("graph-drop-indicator").isNull());

    drop.end();
    test::settle();
    test::advanceUI(300ms);
    EXPECT_FALSE(indicator->isVisible());
    delete indicator;
}

}  // namespace
}  // namespace fw
