// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <functional>

#include "App/PatchModel/CuratedFilters.hpp"
#include "App/Support/GraphStoreFixture.hpp"
#include "FerrowaveCore/Units/BuiltIn/BuiltInAudioUnits.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Support/UI/DenseFlowPatch.hpp"
#include "UI/Graph/Cables/PortsAndCablesOverlay.hpp"
#include "UI/Graph/Grid/GraphAddCard.hpp"
#include "UI/Graph/Grid/GraphGridBackdropItem.hpp"
#include "UI/Graph/Grid/GraphGridDropIndicator.hpp"
#include "UI/Graph/Pane/AddLaneItem.hpp"
#include "UI/Graph/Pane/GraphCardMenus.hpp"
#include "UI/Graph/Pane/GraphFlowView.hpp"
#include "UI/Graph/Pane/GraphPaneCables.hpp"
#include "UI/PatchView/CableList.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SceneKit/Cards/ChainCard.hpp"
#include "UI/SceneKit/Cards/ChainCardItem.hpp"
#include "UI/SceneKit/Cards/CompactFilterBar.hpp"
#include "UI/SceneKit/Cards/DimEffect.hpp"
#include "UI/SceneKit/Cards/GainText.hpp"
#include "UI/SceneKit/Cards/GraphCardMetrics.hpp"
#include "UI/SceneKit/Cards/LinkGroupCardItem.hpp"
#include "UI/SceneKit/Cards/PatchEndpointCardItem.hpp"
#include "UI/SceneKit/GraphQt.hpp"
#include "UI/SceneKit/Lanes/SpurLaneBackground.hpp"
#include "UI/SceneKit/Lanes/SpurLaneFootItem.hpp"
#include "UI/SceneKit/Menus/AddMenuButton.hpp"
#include "UI/SceneKit/Viewport/GraphZoomBar.hpp"
#include "UI/Support/RepaintRecorder.hpp"
#include "UI/Support/UITest.hpp"

// The flow graph assembled for a real patch on the simulated hardware: its stages in both directions,
// zoom, the lock and the "+" cards, and cables drawn by hand.

namespace fw {
namespace {

using namespace std::chrono_literals;
using test::DenseFlowPatch;

class GraphFlowViewTest : public test::GraphStoreTest {
protected:
    GraphFlowViewTest() {
        DenseFlowPatch::addDevices(hardware);
        startPlayingProgram(7, SimulatedSignal::sine(440, 0.25f));
        startPlayingProgram(8, SimulatedSignal::silence());
        store = makeStore(DenseFlowPatch::config());
        publishOwnDevice(*store);
        store->refresh();
        showDevices(*store);
        feed = std::make_unique<PatchViewFeed>(*store);
        test::settle();
    }

    ~GraphFlowViewTest() override { flow.reset(); }

    void show(bool horizontal, double zoom, QSize size = {1600, 900}) {
        UserDefaults::standard().set(GraphZoom::autoFitKey, false);
        UserDefaults::standard().set(GraphZoom::uiZoomKey, zoom);
        // A test that made a patch of its own shows that one.
        if (&feed->store() != store.get()) {
            flow.reset();
            feed = std::make_unique<PatchViewFeed>(*store);
        }
        flow = std::make_unique<GraphFlowView>(*feed, horizontal);
        flow->resize(size);
        flow->show();
        test::settle();
        flow->layOutNow();
        test::settle();
    }

    QPointF scenePos(QGraphicsItem* item) const { return item->sceneBoundingRect().topLeft(); }

    /// What the screen showed after each of a run of main-queue turns.
    struct Frames {
        std::vector<QImage> shown;
        /// From which turn on the screen stayed as it ended.
        std::ptrdiff_t restsFrom() const {
            const auto changed =
                std::find_if(shown.rbegin(), shown.rend(), [&](const QImage& f) { return f != shown.back(); });
            return std::distance(changed, shown.rend());
        }
    };

    // Cards out of sight are drawn once they come into it.
    std::vector<const GraphCardShellItem*> cardsInSight() const {
        std::vector<const GraphCardShellItem*> cards;
        const QRectF seen = flow->view().mapToScene(flow->view().viewport()->rect()).boundingRect();
        for (QGraphicsItem* item : flow->view().scene()->items(seen))
            if (const auto* card = dynamic_cast<GraphCardShellItem*>(item)) cards.push_back(card);
        return cards;
    }

    /// The viewport's part of the window on the screen, after `change`, over 20 turns.
    Frames recordFrames(const std::function<void()>& change) {
        EXPECT_FALSE(screen().isNull());
        Frames frames;
        change();
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::processEvents();
            VirtualTime::runPending();
            frames.shown.push_back(screen());
        }
        return frames;
    }

    /// At rest every card keeps its picture and the screen shows what a grab, which draws every picture
    /// at once, shows.
    void expectAtRest(const Frames& frames) {
        for (const GraphCardShellItem* card : cardsInSight())
            EXPECT_EQ(card->cacheMode(), QGraphicsItem::DeviceCoordinateCache)
                << "at rest a card keeps its picture";
        EXPECT_EQ(frames.shown.back(), flow->grab(viewportArea()).toImage().convertToFormat(QImage::Format_RGB32))
            << "at rest every picture is drawn";
    }

    QRect viewportArea() const {
        const QWidget& viewport = *flow->view().viewport();
        return QRect(viewport.mapTo(flow.get(), QPoint()), viewport.size());
    }

    QImage screen() const {
        auto* backing = flow->backingStore();
        const auto* image = backing ? dynamic_cast<const QImage*>(backing->paintDevice()) : nullptr;
        return image ? image->copy(viewportArea()).convertToFormat(QImage::Format_RGB32) : QImage();
    }

    QPoint viewPoint(QPointF scene) const { return flow->view().mapFromScene(scene); }

    void pointer(QEvent::Type type, QPointF scene, Qt::MouseButtons buttons = Qt::NoButton) {
        const QPoint local = viewPoint(scene);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, local, flow->view().viewport()->mapToGlobal(local), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(flow->view().viewport(), &event);
    }

    QPointF port(const std::string& id) const { return toQt(flow->cables().overlay()->model().portPoints().at(id)); }

    /// Picks "Leerer Filter" in the menu of a chains' add card.
    static void addEmptyChain(GraphAddCard* card) {
        const auto* proxy = dynamic_cast<QGraphicsProxyWidget*>(card->childItems().front());
        ASSERT_TRUE(proxy);
        const auto* button = proxy->widget()->findChild<AddMenuButton*>();
        ASSERT_TRUE(button);
        const auto menu = button->makeMenu();
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Leerer Filter")) action->trigger();
        test::settle();
    }

    std::unique_ptr<GraphStore> store;
    std::unique_ptr<PatchViewFeed> feed;
    std::unique_ptr<GraphFlowView> flow;
};

// The four stages follow each other along the flow, each card at its cell; every port is published.
TEST_F(GraphFlowViewTest, StagesFollowTheFlowInBothDirections) {
    for (const bool horizontal : {false, true}) {
        show(horizontal, 1.0);
        const auto along = [&](QGraphicsItem* item) { return horizontal ? scenePos(item).x() : scenePos(item).y(); };
        PatchEndpointCardItem* mic = flow->sourceCard(DenseFlowPatch::input(0));
        ChainCardItem* voice = flow->chainCard(store->chains()[0].id);
        PatchEndpointCardItem* speakers = flow->sinkCard(DenseFlowPatch::output(0));
        SpurLaneFootItem* lane = flow->foot(0);
        ASSERT_TRUE(mic && voice && speakers && lane);
        EXPECT_LT(along(mic), along(voice));
        EXPECT_LT(along(voice), along(speakers));
        EXPECT_LT(along(speakers), along(lane));
        EXPECT_EQ(scenePos(mic), toQt(flow->layout().cellOrigin(0, 0)));
        EXPECT_EQ(scenePos(flow->sourceCard("fw.system-audio")), toQt(flow->layout().cellOrigin(0, 11)));
        // No output is in a lane: they stand past the four lanes rather than over one they are not in.
        EXPECT_EQ(scenePos(speakers), toQt(flow->layout().cellOrigin(2, 4)));
        EXPECT_EQ(scenePos(flow->foot(3)), toQt(flow->layout().cellOrigin(3, 3)));
        EXPECT_FALSE(flow->foot(4));
        EXPECT_EQ(flow->addCards(0).size(), 1u);
        // Room for eight slots past the last source (slot 11): add cards in every free slot up to 19.
        EXPECT_EQ(flow->addCards(1).size(), 17u);
        EXPECT_EQ(flow->addCards(2).size(), 14u);

        const auto& points = flow->cables().overlay()->model().portPoints();
        for (const char* id : {"src0.out", "src11.out", "ch2.in", "ch2.out", "out5.in", "pair3.in", "pair3.out"})
            EXPECT_TRUE(points.contains(id)) << id;
        std::set<std::string> cables;
        for (const auto& c : flow->cables().cables()) cables.insert(c.id());
        for (const char* id : {"src9.out→ch2.in", "ch2.out→out1.in", "src8.out→pair3.in", "pair2.out→out5.in"})
            EXPECT_TRUE(cables.contains(id)) << id;
        test::saveScreenshot(*flow, horizontal ? "graph-flow-horizontal" : "graph-flow-vertical");
    }
}

// An output group's card comes after the outputs, also after one placed further along than their count,
// and stays within its column in either density: the next column's add card is not covered.
TEST_F(GraphFlowViewTest, AnOutputGroupsCardStandsPastEveryOutput) {
    store->createLinkGroup(LinkGroup::Kind::sink, "Boxen", {DenseFlowPatch::output(0), DenseFlowPatch::output(1)});
    store->placeCard(ElementRef::output(DenseFlowPatch::output(5)), 6);
    store->placeCard(ElementRef::output(DenseFlowPatch::output(4)), 7);
    test::settle();
    for (const char* density : {"full", "minimal"}) {
        SCOPED_TRACE(density);
        UserDefaults::standard().set(GraphCardMetrics::densityKey, std::string(density));
        for (const bool horizontal : {false, true}) {
            show(horizontal, 1.0);
            std::vector<LinkGroupCardItem*> groups;
            for (QGraphicsItem* item : flow->scene().items())
                if (auto* card = dynamic_cast<LinkGroupCardItem*>(item)) groups.push_back(card);
            ASSERT_EQ(groups.size(), 1u);
            const QRectF group = groups[0]->sceneBoundingRect();
            for (int j = 0; j < 6; ++j) {
                PatchEndpointCardItem* output = flow->sinkCard(DenseFlowPatch::output(j));
                ASSERT_TRUE(output) << j;
                EXPECT_FALSE(group.intersects(output->sceneBoundingRect())) << DenseFlowPatch::output(j);
            }
            for (GraphAddCard* add : flow->addCards(2)) EXPECT_FALSE(group.intersects(add->sceneBoundingRect()));
            EXPECT_LE(group.width(), flow->layout().card.width);
        }
    }
}

// A source link group, of one microphone or of two sources, leaves every row's cards over the same
// columns in either density and flow: its card takes a slot of its own, each member and every card after
// it a whole slot, so "System-Audio" stands over the outputs row's card of its column.
TEST_F(GraphFlowViewTest, EveryRowsCardsStandOverTheSameColumnsAfterASourceGroup) {
    store->createLinkGroup(LinkGroup::Kind::source, "Mikro", {DenseFlowPatch::input(0)});
    store->createLinkGroup(LinkGroup::Kind::source, "Gäste", {DenseFlowPatch::input(2), DenseFlowPatch::input(3)});
    test::settle();
    for (const char* density : {"full", "minimal"}) {
        UserDefaults::standard().set(GraphCardMetrics::densityKey, std::string(density));
        for (const bool horizontal : {false, true}) {
            SCOPED_TRACE(std::string(density) + (horizontal ? ", horizontal" : ", vertical"));
            show(horizontal, 1.0);
            const GraphContentLayout& layout = flow->layout();
            const double pitch = layout.cardAcross() + layout.slotGap;
            const auto across = [&](QPointF p) { return horizontal ? p.y() : p.x(); };
            // Slots from the first one: whole for a card that stands over a column.
            const auto slot = [&](QGraphicsItem* item) {
                return (across(item->scenePos()) - across(toQt(layout.cellOrigin(0, 0)))) / pitch;
            };
            for (const PatchEndpoint& source : store->sources()) {
                PatchEndpointCardItem* card = flow->sourceCard(source.uid);
                ASSERT_TRUE(card) << source.uid;
                EXPECT_DOUBLE_EQ(slot(card), std::round(slot(card))) << source.uid;
            }
            for (GraphAddCard* add : flow->addCards(0)) EXPECT_DOUBLE_EQ(slot(add), std::round(slot(add)));
            int groups = 0;
            for (QGraphicsItem* item : flow->scene().items(toQt(layout.stageRow(0)))) {
                auto* group = dynamic_cast<LinkGroupCardItem*>(item);
                if (!group) continue;
                ++groups;
                // Within one slot: from its start to its end it stays over the card extent of that slot.
                const QRectF r = group->boundingRect();
                const double end = slot(group) * pitch + (horizontal ? r.height() : r.width());
                EXPECT_LE(end, std::floor(slot(group)) * pitch + layout.cardAcross()) << "a group's card within its slot";
            }
            EXPECT_EQ(groups, 2);
            std::set<double> outputsRow;
            for (int j = 0; j < 6; ++j) outputsRow.insert(across(flow->sinkCard(DenseFlowPatch::output(j))->scenePos()));
            for (GraphAddCard* add : flow->addCards(2)) outputsRow.insert(across(add->scenePos()));
            EXPECT_TRUE(outputsRow.contains(across(flow->sourceCard("fw.system-audio")->scenePos())));
        }
    }
}

// A group card's texts stand inside it in either density and flow, at 100% and at the widest gain it
// shows: lying above its sources or beside its outputs, it is long enough to show its name and gain.
TEST_F(GraphFlowViewTest, AGroupCardsTextsStayInsideIt) {
    const UUID sources =
        store->createLinkGroup(LinkGroup::Kind::source, "Gäste", {DenseFlowPatch::input(2), DenseFlowPatch::input(3)});
    const UUID outputs =
        store->createLinkGroup(LinkGroup::Kind::sink, "Boxen", {DenseFlowPatch::output(0), DenseFlowPatch::output(1)});
    for (const char* density : {"full", "minimal"}) {
        UserDefaults::standard().set(GraphCardMetrics::densityKey, std::string(density));
        for (const bool horizontal : {false, true})
            for (const float gain : {1.0f, 2.0f}) {
                SCOPED_TRACE(std::string(density) + (horizontal ? ", horizontal, " : ", vertical, ") +
                             gainPercentText(gain));
                store->setLinkGroupGain(sources, gain);
                store->setLinkGroupGain(outputs, gain);
                show(horizontal, 1.0);
                int cards = 0;
                for (QGraphicsItem* item : flow->scene().items()) {
                    auto* card = dynamic_cast<LinkGroupCardItem*>(item);
                    if (!card) continue;
                    ++cards;
                    const QRectF inside = card->boundingRect();
                    const LinkGroupCard::Parts parts = card->parts();
                    if (!card->context().vertical) {
                        EXPECT_TRUE(parts.showsPercent);
                        EXPECT_TRUE(parts.showsName);
                    }
                    EXPECT_TRUE(!parts.showsPercent || inside.contains(toQt(parts.percent)));
                    EXPECT_TRUE(!parts.showsName || inside.contains(toQt(parts.name)));
                }
                EXPECT_EQ(cards, 2);
            }
    }
}

// Cards are drawn from pictures kept between frames: after a change, what the view draws is what a view
// made afresh draws, not the picture from before.
TEST_F(GraphFlowViewTest, KeptPicturesFollowWhatTheCardsShow) {
    show(false, 0.7);
    const auto frame = [](GraphFlowView& view) {
        QImage image(view.view().viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        view.view().viewport()->render(&image);
        return image;
    };
    const auto area = [&](GraphFlowView& view, const std::string& uid) {
        return view.view().mapFromScene(view.sourceCard(uid)->sceneBoundingRect()).boundingRect() &
               view.view().viewport()->rect();
    };
    // Pixels that differ by more than anti-aliasing does.
    const auto differing = [](const QImage& a, const QImage& b, QRect rect) {
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
                    std::abs(qBlue(p) - qBlue(q)) > 24)
                    ++count;
            }
        return count;
    };
    const std::string faded = DenseFlowPatch::input(0), switchedOff = DenseFlowPatch::input(1);
    const QImage before = frame(*flow);
    store->setSourceGain(faded, 0.5f);
    store->setSourceEnabled(switchedOff, false);
    test::settle();
    const QImage after = frame(*flow);

    GraphFlowView fresh(*feed, false);
    fresh.resize(flow->size());
    fresh.show();
    test::settle();
    fresh.layOutNow();
    test::settle();
    const QImage expected = frame(fresh);
    for (const std::string& uid : {faded, switchedOff}) {
        const QRect rect = area(*flow, uid);
        ASSERT_EQ(rect, area(fresh, uid)) << uid;
        EXPECT_GT(differing(before, after, rect), 20) << uid;
        EXPECT_EQ(differing(after, expected, rect), 0) << uid;
    }

    // The cable layer and the grid are larger than the view and keep the part it shows: asked to draw
    // everything again, the view draws what it drew.
    const QImage kept = frame(*flow);
    for (QGraphicsItem* item : flow->scene().items()) item->update();
    test::settle();
    EXPECT_EQ(differing(kept, frame(*flow), flow->view().viewport()->rect()), 0);
}

// A fader drag changes one card: the graph is not laid out again, and only the parts of that card that
// show the gain repaint — not its header, not the chain it feeds, not the cables.
TEST_F(GraphFlowViewTest, AFaderDragRedrawsOnlyItsCard) {
    show(false, 0.7);
    const int layouts = flow->layoutCount();
    test::RepaintRecorder recorder(*flow->view().viewport());
    // The card's bounds in the viewport, with the margin the view keeps for anti-aliased edges.
    const QRect card = flow->view().mapFromScene(flow->sourceCard(DenseFlowPatch::input(0))->sceneBoundingRect())
                           .boundingRect()
                           .adjusted(-4, -4, 4, 4);
    for (const float gain : {0.9f, 0.8f, 0.7f}) {
        store->setSourceGain(DenseFlowPatch::input(0), gain);
        test::settle();
    }
    const QRect beyond = (recorder.painted - card).boundingRect();
    EXPECT_FALSE(recorder.painted.isEmpty());
    // Only the fader and its value: the card's kept picture of its icon and buttons stays.
    PatchEndpointCardItem* mic = flow->sourceCard(DenseFlowPatch::input(0));
    ASSERT_TRUE(mic->layout().power);
    for (const GraphRect& part : {mic->layout().icon, *mic->layout().power})
        EXPECT_FALSE(recorder.painted.intersects(
            flow->view().mapFromScene(mic->mapRectToScene(toQt(part))).boundingRect()));
    EXPECT_TRUE(beyond.isEmpty()) << "painted beyond the card: " << beyond.x() << "," << beyond.y() << " "
                                  << beyond.width() << "×" << beyond.height();
    EXPECT_EQ(flow->layoutCount(), layouts);
    store->removeSource(DenseFlowPatch::input(3));
    test::settle();
    EXPECT_GT(flow->layoutCount(), layouts);

    // A muted lane's foot stands back, greyed.
    const auto dimming = [&](int pair) {
        return dynamic_cast<DimEffect*>(flow->foot(pair)->graphicsEffect())->dimming();
    };
    EXPECT_EQ(dimming(1), CardDimming{});
    store->setPairMuted(store->ownDeviceUID(), 1, true);
    test::settle();
    EXPECT_EQ(dimming(1), (CardDimming{.saturation = 0.3, .opacity = 0.55}));
    EXPECT_FALSE(flow->sourceCard(DenseFlowPatch::input(3)));
    EXPECT_EQ(scenePos(flow->sourceCard(DenseFlowPatch::input(4))), toQt(flow->layout().cellOrigin(0, 3)));
}

// A gain of a source, an output, a lane or a route is a change of values: the graph is not laid out
// again, and nothing repaints but the card that shows the gain (none shows a route's).
TEST_F(GraphFlowViewTest, AGainChangeLaysNothingOutAndRepaintsOnlyWhatShowsIt) {
    show(false, 0.7);
    const UUID route = store->routes().front().id;
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<QGraphicsItem*()> shows;
    };
    const Case cases[] = {
        {"source", [&] { store->setSourceGain(DenseFlowPatch::input(0), 0.5f); },
         [&] { return flow->sourceCard(DenseFlowPatch::input(0)); }},
        {"output", [&] { store->setSinkMixGain(DenseFlowPatch::output(2), 0.5f); },
         [&] { return flow->sinkCard(DenseFlowPatch::output(2)); }},
        {"lane", [&] { store->setPairGain(store->ownDeviceUID(), 1, 0.5f); }, [&] { return flow->foot(1); }},
        {"route", [&] { store->setRouteGain(route, 0.5f); }, [] { return nullptr; }},
    };
    for (const Case& c : cases) {
        test::settle();
        const int layouts = flow->layoutCount();
        test::RepaintRecorder recorder(*flow->view().viewport());
        c.change();
        test::settle();
        EXPECT_EQ(flow->layoutCount(), layouts) << c.what;
        const QRegion beyond = recorder.beyond(flow->view(), c.shows());
        EXPECT_TRUE(beyond.isEmpty()) << c.what << ": painted beyond what shows it, " << test::describe(beyond);
    }
}

// A fader step changes no cable: the cables are not derived again. A step into silence on one side
// splits the source's cables, and out of it joins them again.
TEST_F(GraphFlowViewTest, AFaderStepDerivesTheCablesOnlyWhenItCrossesSilence) {
    show(false, 0.7);
    GraphPaneCables& cables = flow->cables();
    const std::string mic = DenseFlowPatch::input(0);
    const auto derived = [&] { return CableList::cables(PatchSnapshot::of(*store)); };
    struct Step {
        int channel;
        float gain;
        bool derives;
    };
    for (const auto& step : {Step{-1, 0.9f, false}, Step{-1, 0.8f, false}, Step{0, 0.5f, false},
                             Step{0, 0.0f, true}, Step{1, 0.3f, false}, Step{0, 0.7f, true}}) {
        const int updates = cables.updateCount();
        const auto before = cables.cables();
        if (step.channel < 0) store->setSourceGain(mic, step.gain);
        else store->setSourceChannelGain(mic, step.channel, step.gain);
        test::settle();
        EXPECT_EQ(cables.updateCount() - updates, step.derives ? 1 : 0) << step.channel << " " << step.gain;
        EXPECT_EQ(cables.cables(), derived()) << step.channel << " " << step.gain;
        EXPECT_EQ(cables.cables() != before, step.derives) << step.channel << " " << step.gain;
    }
}

// A start or stop changes the meters and the cables; the lanes' bands show nothing of it, and each
// band's picture, as tall as the graph, is not drawn again — nor by any other pass that leaves it alike.
TEST_F(GraphFlowViewTest, AStartOrStopLeavesTheLaneBandsPictures) {
    show(false, 0.7);
    test::advanceUI(1s);
    std::vector<QRectF> redrawn;
    QObject::connect(&flow->scene(), &QGraphicsScene::changed,
                     [&](const QList<QRectF>& rects) { redrawn.insert(redrawn.end(), rects.begin(), rects.end()); });
    std::vector<QGraphicsItem*> bands;
    for (QGraphicsItem* item : flow->scene().items())
        if (dynamic_cast<SpurLaneBackground*>(item)) bands.push_back(item);
    ASSERT_EQ(bands.size(), 4u);
    const auto bandsRedrawn = [&] {
        int count = 0;
        for (QGraphicsItem* band : bands) count += int(std::count(redrawn.begin(), redrawn.end(), band->sceneBoundingRect()));
        return count;
    };
    for (int step = 0; step < 2; ++step) {
        redrawn.clear();
        const bool was = store->isRunning();
        store->toggleRun();
        test::advanceUI(1s);
        ASSERT_NE(store->isRunning(), was);
        EXPECT_FALSE(redrawn.empty()) << "the meters and cables follow";
        EXPECT_EQ(bandsRedrawn(), 0) << (was ? "stopped" : "started");
    }
    redrawn.clear();
    store->setPairName(store->ownDeviceUID(), 1, "Gäste");
    test::settle();
    EXPECT_EQ(bandsRedrawn(), 1) << "a renamed lane draws its band again";
}

// Opening a card's settings marks that card and unmarks the one marked before; the graph is not laid
// out again for it.
TEST_F(GraphFlowViewTest, SelectingACardMarksOnlyThatCard) {
    std::optional<ElementRef> inspected;
    GraphFlowView::Services services;
    // The same card again closes the inspector.
    services.selectInspector = [&](const ElementRef& s) {
        inspected = inspected == s ? std::nullopt : std::optional(s);
    };
    services.inspected = [&] { return inspected; };
    flow = std::make_unique<GraphFlowView>(*feed, false, services);
    flow->resize(1600, 900);
    flow->show();
    test::settle();
    flow->layOutNow();
    test::settle();
    const int layouts = flow->layoutCount();
    PatchEndpointCardItem* mic = flow->sourceCard(DenseFlowPatch::input(0));
    ChainCardItem* chain = flow->chainCard(store->chains()[0].id);
    SpurLaneFootItem* lane = flow->foot(1);

    mic->context().onOpenSettings();
    test::settle();
    EXPECT_TRUE(mic->context().settingsSelected);
    EXPECT_FALSE(chain->context().isSelected);
    chain->context().onOpen(std::nullopt);
    test::settle();
    EXPECT_FALSE(mic->context().settingsSelected);
    EXPECT_TRUE(chain->context().isSelected);
    lane->context().onOpenSettings();
    lane->context().onOpenSettings();
    test::settle();
    EXPECT_FALSE(chain->context().isSelected);
    EXPECT_FALSE(lane->context().settingsSelected);
    EXPECT_EQ(inspected, std::nullopt);
    EXPECT_EQ(flow->layoutCount(), layouts);
}

// The chain cards redraw for what they show of the sources routed through them — whether one is on and
// present, and which chain it goes through — and not for a source's fader.
TEST_F(GraphFlowViewTest, ChainCardsRedrawForTheSourcesTheyCarry) {
    std::optional<ViewChange> told;
    const auto subscription = feed->changed.connect([&](const ViewChange& change) { told = change; });
    const UUID voice = store->chains()[0].id, guests = store->chains()[1].id;
    struct Case {
        const char* what;
        std::function<void()> change;
        std::set<UUID> chains;
    };
    const std::vector<Case> cases = {
        {"fader", [&] { store->setSourceGain(DenseFlowPatch::input(0), 0.5f); }, {}},
        {"switched off", [&] { store->setSourceEnabled(DenseFlowPatch::input(1), false); }, {voice}},
        {"unplugged", [&] { store->setSourceConnected(DenseFlowPatch::input(0), false); }, {voice}},
        {"moved to another chain", [&] { store->setSourceChain(DenseFlowPatch::input(2), voice); }, {voice, guests}},
        {"removed", [&] { store->removeSource(DenseFlowPatch::input(3)); }, {guests}},
    };
    for (const auto& c : cases) {
        told.reset();
        c.change();
        ASSERT_TRUE(told) << c.what;
        EXPECT_FALSE(told->everyOf.contains(ElementRef::Kind::chain)) << c.what;
        std::set<UUID> chains;
        for (const ElementRef& e : told->updated)
            if (e.kind == ElementRef::Kind::chain) chains.insert(e.id);
        EXPECT_EQ(chains, c.chains) << c.what;
    }
}

// The zoom bar steps, fits and locks; the view draws at the zoom × 0.85 and scrolls both ways.
TEST_F(GraphFlowViewTest, ZoomScrollAndTheLock) {
    show(false, 0.5);
    EXPECT_DOUBLE_EQ(flow->view().transform().m11(), 0.5 * 0.85);
    test::saveScreenshot(*flow, "graph-flow-zoom-50");
    EXPECT_FALSE(flow->zoomBar().zoomOutButton()->isEnabled());
    EXPECT_EQ(flow->zoomBar().percentText(), QStringLiteral("50%"));

    flow->zoomBar().zoomInButton()->click();
    flow->zoomBar().zoomInButton()->click();
    test::settle();
    EXPECT_DOUBLE_EQ(UserDefaults::standard().doubleValue(GraphZoom::uiZoomKey).value_or(0), 0.7);
    EXPECT_DOUBLE_EQ(flow->zoom(), 0.7);
    EXPECT_EQ(flow->zoomBar().percentText(), QStringLiteral("70%"));
    // At 1.2 the graph is larger than the window: it scrolls both ways.
    UserDefaults::standard().set(GraphZoom::uiZoomKey, 1.2);
    test::settle();
    EXPECT_GT(flow->view().horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(flow->view().verticalScrollBar()->maximum(), 0);
    test::saveScreenshot(*flow, "graph-flow-zoom-120");

    // While a touchpad scrolls, the cards take no pointer; the scroll's end gives it back.
    for (const auto phase : {Qt::ScrollBegin, Qt::ScrollUpdate, Qt::ScrollEnd}) {
        QWheelEvent wheel(QPointF(200, 200), QPointF(200, 200), QPoint(0, -4), QPoint(0, -30), Qt::NoButton,
                          Qt::NoModifier, phase, false);
        QApplication::sendEvent(flow->view().viewport(), &wheel);
        EXPECT_EQ(flow->isScrolling(), phase != Qt::ScrollEnd);
        EXPECT_EQ(flow->view().isInteractive(), phase == Qt::ScrollEnd);
    }
    // Ctrl and the wheel zoom by steps.
    QWheelEvent ctrlWheel(QPointF(200, 200), QPointF(200, 200), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(flow->view().viewport(), &ctrlWheel);
    test::settle();
    EXPECT_DOUBLE_EQ(flow->zoom(), 1.1);
    UserDefaults::standard().set(GraphZoom::uiZoomKey, 1.2);
    test::settle();

    // Locked, the graph keeps its zoom while the shared one changes elsewhere.
    flow->zoomBar().lockButton()->click();
    test::settle();
    UserDefaults::standard().set(GraphZoom::uiZoomKey, 0.8);
    test::settle();
    EXPECT_DOUBLE_EQ(flow->zoom(), 1.2);
    flow->zoomBar().lockButton()->click();
    test::settle();
    EXPECT_DOUBLE_EQ(flow->zoom(), 0.8);

    // Fit follows the window: the graph's width with room for new cards fills the viewport.
    flow->zoomBar().fitButton()->click();
    for (int i = 0; i < 4; ++i) test::settle();
    const double fitted = flow->zoom();
    EXPECT_LE(fitted, 1.0);
    EXPECT_GE(fitted, 0.35);
    EXPECT_TRUE(UserDefaults::standard().boolValue(GraphZoom::autoFitKey).value_or(false));
}

// A zoom step and a change that brings several cards are drawn whole in their first frame: the screen
// shows then what a grab, which draws every picture anew, shows.
TEST_F(GraphFlowViewTest, AZoomStepAndNewCardsAreDrawnWholeInTheirFirstFrame) {
    for (int i = 3; i < 9; ++i) store->removeSource(DenseFlowPatch::input(i));
    show(false, 0.5);
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"Ctrl+wheel",
         [this] {
             QWheelEvent ctrlWheel(QPointF(200, 200), QPointF(200, 200), QPoint(), QPoint(0, 120), Qt::NoButton,
                                   Qt::ControlModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(flow->view().viewport(), &ctrlWheel);
         }},
        {"zoom bar", [this] { flow->zoomBar().zoomInButton()->click(); }},
        {"new cards", [this] { for (int i = 3; i < 9; ++i) store->addSource(DenseFlowPatch::input(i)); }},
    };
    for (const Case& c : cases) {
        const Frames frames = recordFrames(c.change);
        EXPECT_LE(frames.restsFrom(), 2) << c.what << ": the first frame shows the change whole";
        expectAtRest(frames);
    }
    EXPECT_DOUBLE_EQ(flow->zoom(), 0.7);
}

// A zoom step paints the grid's backdrop, as large as the view, only in the frames that show the step (a
// few: the scroll bars and the zoom bar follow it), never for a picture of the view beside them.
TEST_F(GraphFlowViewTest, AZoomStepPaintsTheBackdropOnlyWithTheView) {
    show(false, 1.0);
    GraphGridBackdropItem* backdrop = nullptr;
    for (QGraphicsItem* item : flow->scene().items())
        if (auto* found = dynamic_cast<GraphGridBackdropItem*>(item)) backdrop = found;
    ASSERT_TRUE(backdrop);
    const test::ItemPaints& backdropPaints = test::ItemPaints::on(*backdrop);
    for (const int step : {1, 1, -1, -1, -1}) {
        test::RepaintRecorder view(*flow->view().viewport());
        const int before = backdropPaints.paints;
        QWheelEvent ctrlWheel(QPointF(200, 200), QPointF(200, 200), QPoint(), QPoint(0, 120 * step), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(flow->view().viewport(), &ctrlWheel);
        test::settle();
        EXPECT_GT(view.paints, 0) << "step " << step;
        EXPECT_LE(view.paints, 3) << "step " << step;
        EXPECT_EQ(backdropPaints.paints - before, view.paints) << "step " << step;
    }
}

// A new patch in a window of the main window's size opens readable and stays so: auto-fit takes the
// cards' width, not the spare slots nor the stretched content, and each stage shows where to add.
TEST_F(GraphFlowViewTest, ANewPatchOpensReadableWithAVisiblePlaceToAdd) {
    feed.reset();
    store = makeStore("Neu", true);
    publishOwnDevice(*store);
    store->refresh();
    showDevices(*store);
    feed = std::make_unique<PatchViewFeed>(*store);
    UserDefaults::standard().set(GraphZoom::autoFitKey, true);
    flow = std::make_unique<GraphFlowView>(*feed, false);
    flow->resize(1400, 740);
    flow->show();
    for (int i = 0; i < 6; ++i) test::settle();
    const double opened = flow->zoom();
    EXPECT_GE(opened, 0.75);
    for (int i = 0; i < 6; ++i) {
        flow->layOutNow();
        test::settle();
    }
    EXPECT_DOUBLE_EQ(flow->zoom(), opened) << "the fit does not creep";
    // A narrow window shrinks the graph; widened again, it grows back.
    flow->resize(600, 740);
    for (int i = 0; i < 6; ++i) test::settle();
    EXPECT_LT(flow->zoom(), opened);
    flow->resize(1400, 740);
    for (int i = 0; i < 6; ++i) test::settle();
    EXPECT_DOUBLE_EQ(flow->zoom(), opened);

    test::advanceUI(300ms);
    for (const int stage : {0, 1, 2}) {
        const auto cards = flow->addCards(stage);
        ASSERT_FALSE(cards.empty()) << stage;
        EXPECT_GT(cards.front()->plateOpacity(), 0.3) << "the first add card of stage " << stage << " shows at rest";
        for (std::size_t i = 1; i < cards.size(); ++i) EXPECT_EQ(cards[i]->plateOpacity(), 0) << stage;
    }
    test::saveScreenshot(*flow, "graph-flow-new-patch");
}

// A program added with the sources' "+" card gets its card at the end of the row; the next lane comes
// from the slot after the last foot, which shows "NEUE SPUR" only under the pointer.
TEST_F(GraphFlowViewTest, PlusCardsAddSourcesAndLanes) {
    startPlayingProgram(9, SimulatedSignal::silence());
    store->refresh();
    store->setSinkPairCount(store->ownDeviceUID(), 2);
    show(false, 0.7);
    const auto menu = AddMenus::sourceMenu(*feed, {});
    for (const auto& section : menu)
        for (const auto& item : section.items)
            if (item.text == "player9") item.action();
    test::settle();
    PatchEndpointCardItem* added = flow->sourceCard("org.example.player9");
    ASSERT_TRUE(added);
    EXPECT_EQ(scenePos(added), toQt(flow->layout().cellOrigin(0, 12)));
    EXPECT_EQ(scenePos(flow->addCards(0).front()), toQt(flow->layout().cellOrigin(0, 13)));

    AddLaneItem* addLane = flow->addLaneItem();
    EXPECT_EQ(scenePos(addLane), toQt(flow->layout().cellOrigin(3, 2)));
    EXPECT_EQ(addLane->toolTip().toStdString(), "Neue Dado anlegen (Kanal 5 & 6)");
    const QPointF middle = addLane->sceneBoundingRect().center();
    pointer(QEvent::MouseMove, middle);
    test::settle();
    EXPECT_TRUE(addLane->isHovered());
    pointer(QEvent::MouseButtonPress, middle, Qt::LeftButton);
    pointer(QEvent::MouseButtonRelease, middle);
    test::settle();
    ASSERT_TRUE(flow->foot(2));
    EXPECT_EQ(scenePos(flow->foot(2)), toQt(flow->layout().cellOrigin(3, 2)));
}

// An add card whose slot a new card takes moves on to the next free slot as the same card, and its menu
// adds at the slot it stands in now.
TEST_F(GraphFlowViewTest, AMovedAddCardAddsWhereItStandsNow) {
    show(false, 0.7);
    const auto columnOf = [&](QGraphicsItem* card) {
        for (int column = 0; column < 40; ++column)
            if (scenePos(card) == toQt(flow->layout().cellOrigin(1, column))) return column;
        return -1;
    };
    GraphAddCard* first = flow->addCards(1).front();
    const int before = columnOf(first);
    ASSERT_GE(before, 0);
    addEmptyChain(first);
    EXPECT_EQ(columnOf(flow->chainCard(store->chains().back().id)), before);

    EXPECT_EQ(flow->addCards(1).front(), first) << "the card moved instead of being made again";
    const int after = columnOf(first);
    ASSERT_GE(after, 0);
    EXPECT_NE(after, before);
    addEmptyChain(first);
    EXPECT_EQ(columnOf(flow->chainCard(store->chains().back().id)), after);
}

// Add cards whose slots go with fewer sources wait hidden, and come back as the same cards when the
// slots do; the one back in a slot adds there.
TEST_F(GraphFlowViewTest, AddCardsOfGoneSlotsComeBackAsTheSameCards) {
    show(false, 0.7);
    const std::vector<GraphAddCard*> wide = flow->addCards(1);
    std::vector<QPointer<GraphAddCard>> watched(wide.begin(), wide.end());
    for (int i = 3; i < 9; ++i) store->removeSource(DenseFlowPatch::input(i));
    test::settle();
    flow->layOutNow();
    const std::vector<GraphAddCard*> narrow = flow->addCards(1);
    ASSERT_LT(narrow.size(), wide.size());
    for (const auto& card : watched) {
        ASSERT_TRUE(card) << "an add card was deleted";
        EXPECT_EQ(card->isVisible(), std::find(narrow.begin(), narrow.end(), card.data()) != narrow.end());
    }

    for (int i = 3; i < 9; ++i) store->addSource(DenseFlowPatch::input(i));
    test::settle();
    flow->layOutNow();
    std::vector<GraphAddCard*> back = flow->addCards(1);
    auto sorted = [](std::vector<GraphAddCard*> cards) {
        std::sort(cards.begin(), cards.end());
        return cards;
    };
    EXPECT_EQ(sorted(back), sorted(wide));
    for (GraphAddCard* card : back) EXPECT_TRUE(card->isVisible());

    GraphAddCard* last = back.back();
    const QPointF slot = scenePos(last);
    addEmptyChain(last);
    EXPECT_EQ(scenePos(flow->chainCard(store->chains().back().id)), slot);
}

// Where a chain's cable to its lane runs beneath the outputs' add card, a click on the card's "+" opens
// its menu and leaves the cable; a click on the cable where nothing lies over it cuts it, and the graph
// stops drawing it at once.
TEST_F(GraphFlowViewTest, AnAddCardsPlusWinsOverACableBeneathItAndACutShowsAtOnce) {
    const UUID patch = UUID::random();
    const UUID chain = UUID::random();
    addDevice(inputDevice("probe-mic"));
    PatchEndpoint mic = device("probe-mic");
    mic.chainID = chain;
    RouteConfig lane;
    lane.fromChain = chain;
    lane.toUID = "FW-" + patch.uuidString();
    store = makeStore(PatchConfig{.id = patch,
                                  .name = "Spur",
                                  .sources = {mic},
                                  .sinks = {PatchEndpoint{.uid = lane.toUID, .pairCount = 1}},
                                  .chains = {PatchConfig::Chain{.id = chain, .name = "Stimme"}},
                                  .routes = {lane},
                                  .routesMigrated = true,
                                  .laneRoutesMigrated = true});
    publishOwnDevice(*store);
    store->refresh();
    showDevices(*store);
    show(false, 1.0);
    const auto laneCable = [&]() -> std::optional<Cable> {
        for (const Cable& cable : flow->cables().overlay()->model().inputs().cables)
            if (cable.routeID == lane.id) return cable;
        return std::nullopt;
    };
    const auto cable = laneCable();
    ASSERT_TRUE(cable);
    const QPointF from = port(cable->from), to = port(cable->to);

    GraphAddCard* outputs = flow->addCards(2).front();
    const auto* proxy = dynamic_cast<QGraphicsProxyWidget*>(outputs->childItems().front());
    ASSERT_TRUE(proxy);
    const QPointF plus = proxy->sceneBoundingRect().center();
    ASSERT_NEAR(plus.x(), from.x(), 4) << "the cable runs straight down beneath the \"+\"";
    ASSERT_LT(from.y(), plus.y());
    ASSERT_LT(plus.y(), to.y());

    pointer(QEvent::MouseMove, plus);
    test::settle();
    test::advanceUI(200ms);
    pointer(QEvent::MouseButtonPress, plus, Qt::LeftButton);
    pointer(QEvent::MouseButtonRelease, plus);
    test::settle();
    ASSERT_EQ(store->routes().size(), 1u) << "the click was the \"+\"'s";
    QMenu* menu = test::shownMenu();
    ASSERT_TRUE(menu) << "the add menu opened";
    menu->close();

    // Away from the "+" the cable is cut where it runs, and the screen shows it gone at once.
    struct Painted final : QObject {
        QRegion region;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } painted;
    const QPointF onCable(from.x(), outputs->sceneBoundingRect().top() + 30);
    // Off the add card first (onto the chain card the cable leaves): the layer takes the pointer again.
    pointer(QEvent::MouseMove, from - QPointF(0, 40));
    test::advanceUI(200ms);
    pointer(QEvent::MouseMove, onCable);
    test::advanceUI(200ms);
    flow->view().viewport()->installEventFilter(&painted);
    pointer(QEvent::MouseButtonPress, onCable, Qt::LeftButton);
    pointer(QEvent::MouseButtonRelease, onCable);
    test::settle();
    flow->view().viewport()->removeEventFilter(&painted);
    EXPECT_TRUE(store->routes().empty()) << "the click on the cable cut it";
    EXPECT_FALSE(laneCable());
    EXPECT_TRUE(painted.region.contains(viewPoint(onCable)));
    EXPECT_TRUE(painted.region.contains(viewPoint(plus)));
}

// A cable drawn by hand from a new program's port to an output's port is a route, heard at the output.
TEST_F(GraphFlowViewTest, DraggingFromPortToPortConnects) {
    startPlayingProgram(9, SimulatedSignal::sine(440, 0.5f));
    store->refresh();
    store->addAppSource("org.example.player9", "Sender");
    show(false, 1.0);
    start(*store);
    const QPointF from = port("src12.out");
    const QPointF to = port("out4.in");
    pointer(QEvent::MouseMove, from);
    pointer(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 10; ++step) pointer(QEvent::MouseMove, from + (to - from) * step / 10.0, Qt::LeftButton);
    pointer(QEvent::MouseButtonRelease, to);
    test::settle();
    const auto& routes = store->routes();
    const auto made = std::find_if(routes.begin(), routes.end(), [](const RouteConfig& r) {
        return r.fromSource == "org.example.player9" && r.toUID == DenseFlowPatch::output(4);
    });
    ASSERT_NE(made, routes.end());
    VirtualTime::advance(400ms);
    EXPECT_GT(hardware.outputLevel(DenseFlowPatch::output(4), 0, 4800), 0.05f);
}

// The cards' context menus: the chain a source runs through, its group, the device's rate.
TEST_F(GraphFlowViewTest, CardMenusChooseChainGroupAndRate) {
    const auto outline = [](const GraphCardMenus::Menu& menu) {
        std::vector<std::string> lines;
        for (const auto& sub : menu) {
            lines.push_back("# " + sub.title);
            for (const auto& entry : sub.entries) lines.push_back((entry.separatorBefore ? "— " : "") + entry.text);
        }
        return lines;
    };
    const auto entry = [](const GraphCardMenus::Menu& menu, const std::string& text) {
        for (const auto& sub : menu)
            for (const auto& e : sub.entries)
                if (e.text == text) return e;
        throw std::out_of_range(text);
    };
    const PatchEndpoint browser = store->sources()[10];
    auto menu = GraphCardMenus::sourceMenu(*feed, browser, false, "Browser");
    EXPECT_EQ(outline(menu), (std::vector<std::string>{"# Filter", "✓ Direkt (ohne Filter)", "Stimme", "Gäste", "Musik",
                                                       "# Gruppe", "Neue Gruppe mit Browser …"}));
    entry(menu, "Gäste").action();
    EXPECT_EQ(store->sources()[10].chainID, store->chains()[1].id);
    entry(menu, "Neue Gruppe mit Browser …").action();
    menu = GraphCardMenus::sourceMenu(*feed, store->sources()[10], false, "Browser");
    EXPECT_EQ(entry(menu, "✓ Gäste").text, "✓ Gäste");
    EXPECT_EQ(outline(menu).back(), "— Aus Gruppe entfernen");
    entry(menu, "Aus Gruppe entfernen").action();
    EXPECT_FALSE(store->document().linkGroup(browser.uid));

    // A member of a group has no "Filter"; a card without a title offers "Ausgang" or "Quelle".
    EXPECT_EQ(GraphCardMenus::sourceMenu(*feed, browser, true, "Browser").front().title, "Gruppe");
    EXPECT_EQ(GraphCardMenus::outputMenu(*feed, store->sinks()[0], "").front().entries.back().text,
              "Neue Gruppe mit Ausgang …");

    // The menu a right click opens on a card names the new group after what the card shows, also for a
    // source the patch gives no name of its own.
    show(false, 1.0);
    PatchEndpointCardItem* card = nullptr;
    for (QGraphicsItem* item : flow->view().scene()->items())
        if (auto* found = dynamic_cast<PatchEndpointCardItem*>(item); found && found->uid() == "fw.system-audio") card = found;
    ASSERT_TRUE(card);
    ASSERT_FALSE(std::ranges::find(store->sources(), card->uid(), &PatchEndpoint::uid)->displayName);
    const QPoint at = flow->view().mapFromScene(card->sceneBoundingRect().center());
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, flow->view().viewport()->mapToGlobal(at));
    QApplication::sendEvent(flow->view().viewport(), &click);
    QMenu* shown = test::shownMenu();
    ASSERT_TRUE(shown);
    QStringList groupEntries;
    for (QAction* submenu : shown->actions())
        if (submenu->text() == QStringLiteral("Gruppe"))
            for (QAction* entry : submenu->menu()->actions()) groupEntries << entry->text();
    EXPECT_TRUE(groupEntries.contains(QString::fromStdString("Neue Gruppe mit " + card->values().title + " …")))
        << groupEntries.join(QStringLiteral(" | ")).toStdString();
    shown->close();
}

// A chain card's effect chips stand in its bar and are drawn there at every zoom step of the user's,
// also where the bar of five effects fades at its end.
TEST_F(GraphFlowViewTest, AChainCardsChipsAreDrawnInItsBarAtEveryZoom) {
    registerBuiltInAudioUnits();
    const UUID voice = store->chains()[0].id;
    for (const auto* curated : {&CuratedFilters::waerme(), &CuratedFilters::schutz(), &CuratedFilters::lautheit(),
                                &CuratedFilters::equalizer(), &CuratedFilters::entrauschen()})
        store->addCuratedFilter(*curated, voice);
    test::settle();
    show(false, 1.0);
    // Pixels of the hue of a chip's ring within `area` of the screen, bright and strong as its ring (the
    // chip's fill is of that hue too, but dark).
    const auto ringPixels = [](const QImage& image, QRect area, QColor ring) {
        int count = 0;
        area &= image.rect();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor p = image.pixelColor(x, y);
                const int hue = std::abs(p.hsvHue() - ring.hsvHue());
                count += std::min(hue, 360 - hue) < 20 && p.hsvSaturation() > 100 && p.value() > 100;
            }
        return count;
    };
    for (const double zoom : {1.0, 0.9, 0.8, 0.7}) {
        if (zoom < 1.0) flow->zoomBar().zoomOutButton()->click();
        for (int round = 0; round < 80; ++round) {
            QCoreApplication::processEvents();
            VirtualTime::runPending();
        }
        ASSERT_DOUBLE_EQ(flow->zoom(), zoom);
        ChainCardItem* card = flow->chainCard(voice);
        ASSERT_TRUE(card && card->filterBar());
        CompactFilterBar& bar = *card->filterBar();
        ASSERT_EQ(bar.toggles().size(), 5u);
        const auto inView = [&](const QWidget& widget) {
            const QRect inCard(widget.mapTo(card->container(), QPoint()), widget.size());
            return flow->view().mapFromScene(card->mapRectToScene(QRectF(inCard))).boundingRect();
        };
        const QRect barArea = inView(bar);
        const QImage shown = screen();
        test::saveScreenshot(*flow, "graph-flow-chips-" + std::to_string(static_cast<int>(std::lround(zoom * 100))));
        // The first three chips show whole; the bar fades out behind them.
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << zoom * 100 << " %, chip " << i);
            const CompactFilterToggle& chip = *bar.toggles()[i];
            const QRect chipArea = inView(chip);
            EXPECT_TRUE(barArea.contains(chipArea)) << "the chip lies within its bar";
            const QColor ring = ChainCard::toggleLook(chip.slot(), ChainCard::slotColor(i), false).ring;
            EXPECT_GT(ringPixels(shown, chipArea, ring), chipArea.width()) << "the chip is drawn";
            const QRect below(chipArea.left(), barArea.bottom() + 1, chipArea.width(), chipArea.height());
            EXPECT_EQ(ringPixels(shown, below, ring), 0) << "nothing of it is drawn below the bar";
        }
    }
}

}  // namespace
}  // namespace fw
