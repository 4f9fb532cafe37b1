// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QGraphicsView>
#include <QMimeData>
#include <QMouseEvent>
#include <cmath>

#include "App/Support/GraphStoreFixture.hpp"
#include "App/Support/GraphStoreInternals.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Matrix/MasterBarRules.hpp"
#include "UI/Matrix/MatrixBusHeadItems.hpp"
#include "UI/Matrix/MatrixGroupItems.hpp"
#include "UI/Matrix/MatrixLayout.hpp"
#include "UI/Matrix/MatrixMasterBar.hpp"
#include "UI/Matrix/MatrixTesting.hpp"
#include "UI/Matrix/MatrixView.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SceneKit/Cards/CardDragGripItem.hpp"
#include "UI/SceneKit/Cards/GraphCardShellItem.hpp"
#include "UI/SceneKit/Cards/LinkGroupCard.hpp"
#include "UI/SceneKit/Cards/PatchEndpointCardItem.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Theme/Palette.hpp"

// The matrix's heads, group bars, output-group strip and master bar driven with the pointer against a
// real patch on the simulated hardware.

namespace fw {
namespace {

using namespace std::chrono_literals;

const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000267");
const std::string kOwn = "FW-6F1C2A7E-0000-4000-8000-000000000267";

float decibels(float ratio) { return 20 * std::log10(ratio); }

// Microphones mic (a sine) and guest in a source group, solo on its own; speakers spk and phones hp; the
// own device with two mixes.
class MatrixHeadsTest : public test::GraphStoreTest {
protected:
    MatrixHeadsTest() {
        for (const char* mic : {"mic", "guest", "solo"}) addDevice(inputDevice(mic));
        addDevice(outputDevice("spk"));
        addDevice(outputDevice("hp"));
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
        store = makeStore(PatchConfig{.id = kPatch,
                                      .name = "P",
                                      .sources = {device("mic"), device("guest"), device("solo")},
                                      .sinks = {device("spk"), device("hp"), PatchEndpoint{.uid = kOwn, .pairCount = 2}},
                                      .routesMigrated = true,
                                      .laneRoutesMigrated = true});
        publishOwnDevice(*store);
        showDevices(*store);
        group = store->createLinkGroup(LinkGroup::Kind::source, "Mikros", {"mic", "guest"});
        services.selectInspector = [this](const ElementRef& s) { inspected = inspected == s ? std::nullopt : std::optional(s); };
        services.inspected = [this] { return inspected; };
        UserDefaults::standard().set("gainTaperLinear", false);
        UserDefaults::standard().set(Matrix::masterCollapsedKey, false);
    }
    ~MatrixHeadsTest() override {
        matrix.reset();
        UserDefaults::standard().set(Matrix::masterCollapsedKey, false);
    }

    void show(QSize size = {1500, 1300}) {
        if (!feed) feed = std::make_unique<PatchViewFeed>(*store);
        matrix = std::make_unique<MatrixView>(*feed, services);
        matrix->resize(size);
        matrix->show();
        test::settle();
    }

    static void click(QGraphicsView& view, const QGraphicsItem& item, QPointF local) {
        const QPoint at = view.mapFromScene(item.mapToScene(local));
        QWidget* viewport = view.viewport();
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, at, viewport->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        }
        test::settle();
    }

    /// A drag of a text over the grid's viewport to an item's centre; dropped or not.
    bool dragOver(const QGraphicsItem& target, const char* text, bool drop) {
        QWidget* viewport = matrix->view().viewport();
        const QPoint at = matrix->view().mapFromScene(target.sceneBoundingRect().center());
        QMimeData mime;
        mime.setText(QString::fromUtf8(text));
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        if (!drop) return move.isAccepted();
        QDropEvent dropped(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &dropped);
        test::settle();
        return dropped.isAccepted();
    }

    std::vector<std::string> sources() const {
        std::vector<std::string> out;
        for (const auto& s : store->sources()) out.push_back(s.uid);
        return out;
    }

    const RouteConfig* masterRoute(const std::string& source, int pair) const {
        for (const auto& r : store->routes())
            if (r.fromSource == source && r.toUID == kOwn && r.toPair == pair && !r.fromPair) return &r;
        return nullptr;
    }

    std::unique_ptr<GraphStore> store;
    std::unique_ptr<PatchViewFeed> feed;
    std::unique_ptr<MatrixView> matrix;
    MatrixView::Services services;
    std::optional<ElementRef> inspected;
    UUID group;
};

// A head dragged by its card carries its line's id; dropped on another line's head
// the source takes that place, the insertion bar marks the target while the drag is over it, and a
// running patch goes on untouched.
TEST_F(MatrixHeadsTest, ARowDraggedOntoAnotherTakesItsPlace) {
    start(*store);
    ASSERT_TRUE(store->isRunning());
    const PatchEngine* engine = store->engine();
    show();
    GraphCardShellItem* solo = matrix->headCard(test::ref("src.solo"));
    ASSERT_TRUE(solo);
    ASSERT_TRUE(matrix->headCard(test::ref("sink.spk")));
    // The whole head is the handle: its card draws no grip, whose dots would lie over its title.
    EXPECT_FALSE(solo->grip());
    EXPECT_FALSE(matrix->headCard(test::ref("sink.spk"))->grip());
    // What the handle's provider does as the drag starts.
    matrix->headDrag().dragged = test::ref("src.solo");

    MatrixHeadItem* mic = matrix->head(test::ref("src.mic"));
    ASSERT_TRUE(mic);
    EXPECT_TRUE(dragOver(*mic, "src.solo", false));
    EXPECT_TRUE(mic->showsInsertBar());
    EXPECT_FALSE(matrix->head(test::ref("src.solo"))->showsInsertBar());
    test::saveScreenshot(*matrix, "matrix-row-drag");
    // Over its own head the dragged line shows no bar.
    dragOver(*matrix->head(test::ref("src.solo")), "src.solo", false);
    EXPECT_FALSE(matrix->head(test::ref("src.solo"))->showsInsertBar());
    EXPECT_FALSE(mic->showsInsertBar());

    EXPECT_TRUE(dragOver(*matrix->head(test::ref("src.mic")), "src.solo", true));
    EXPECT_EQ(sources(), (std::vector<std::string>{"solo", "mic", "guest"}));
    EXPECT_FALSE(matrix->headDrag().dragged);
    EXPECT_FALSE(matrix->headDrag().target);
    std::vector<std::string> lines;
    for (const auto& line : matrix->grid().lines) lines.push_back(test::name(line.item));
    EXPECT_EQ(lines, (std::vector<std::string>{"src.solo", "ghead." + group.uuidString(), "src.mic", "src.guest"}));
    EXPECT_EQ(store->engine(), engine);

    // Without a drag of a head, and with a column's head dropped on a line, nothing moves.
    EXPECT_FALSE(dragOver(*matrix->head(test::ref("src.solo")), "src.mic", true));
    matrix->headDrag().dragged = test::ref("sink.hp");
    EXPECT_FALSE(dragOver(*matrix->head(test::ref("src.solo")), "sink.hp", true));
    EXPECT_EQ(sources(), (std::vector<std::string>{"solo", "mic", "guest"}));
    // Outputs land before the head they are dropped on.
    matrix->headDrag().dragged = test::ref("sink.hp");
    EXPECT_TRUE(dragOver(*matrix->head(test::ref("sink.spk")), "sink.hp", true));
    EXPECT_EQ(matrix->grid().columns.front().sink.uid, "hp");

    // The whole head is the handle: a press on a card's body, off its controls, is the head drag's.
    for (const char* head : {"src.mic", "sink.spk"}) {
        const QGraphicsItem* card = matrix->headCard(test::ref(head));
        const QPoint at = matrix->view().mapFromScene(card->sceneBoundingRect().center());
        QWidget* viewport = matrix->view().viewport();
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, at, viewport->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
            if (type == QEvent::MouseButtonPress) {
                EXPECT_EQ(matrix->scene().mouseGrabberItem(), matrix->headHandle(test::ref(head))) << head;
            }
        }
    }
    store->stop();
}

// A bus line's head is its first member's card, counting the other members, beside the chain's filter
// tag, which opens the chain; hovering another line's crosspoint dims the whole head.
TEST_F(MatrixHeadsTest, ABusLineIsHeadedByItsFirstMemberAndTheFilterTag) {
    store->addChain();
    const UUID chain = store->chains().back().id;
    store->setSourceChain("mic", chain);  // with guest, its group's other member
    show();
    const ElementRef id = ElementRef::chain(chain);
    const MatrixScene::BusHead* head = matrix->busHead(chain);
    ASSERT_TRUE(head && head->card && head->tag && head->capsule);
    EXPECT_EQ(static_cast<PatchEndpointCardItem*>(head->card)->uid(), "mic");
    EXPECT_EQ(head->capsule->look().text, QStringLiteral("+1"));
    EXPECT_EQ(head->tag->head().name, store->chains().back().name);
    test::saveScreenshot(*matrix, "matrix-bus-head");

    click(matrix->view(), *head->tag, head->tag->boundingRect().center());
    EXPECT_EQ(inspected, ElementRef::chain(chain));
    EXPECT_TRUE(matrix->busHead(chain)->tag->isSelected());
    // The line's menu over the whole head; a dragged head finds no place to land on it.
    EXPECT_EQ(Matrix::texts(matrix->headMenuModel(id)).front(), "Filter öffnen …");
    matrix->headDrag().dragged = test::ref("src.solo");
    EXPECT_FALSE(dragOver(*matrix->head(id), "src.solo", false));
    EXPECT_FALSE(matrix->head(id)->showsInsertBar());
    matrix->headDrag().dragged.reset();
    // Nor can it be dragged: its member card has no handle, so a press there starts no line's drag.
    const QPoint body = matrix->view().mapFromScene(matrix->busHead(chain)->card->sceneBoundingRect().center());
    QMouseEvent press(QEvent::MouseButtonPress, body, body, matrix->view().viewport()->mapToGlobal(body),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(matrix->view().viewport(), &press);
    EXPECT_EQ(dynamic_cast<CardDragGripItem*>(matrix->scene().mouseGrabberItem()), nullptr);
    QMouseEvent release(QEvent::MouseButtonRelease, body, body, matrix->view().viewport()->mapToGlobal(body),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(matrix->view().viewport(), &release);
    EXPECT_FALSE(matrix->headDrag().dragged);

    MatrixCellItem* other = matrix->cell(test::ref("src.solo"), test::ref("sink.spk"));
    ASSERT_TRUE(other);
    const QPoint point = matrix->view().mapFromScene(other->sceneBoundingRect().center());
    QMouseEvent move(QEvent::MouseMove, point, point, matrix->view().viewport()->mapToGlobal(point), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(matrix->view().viewport(), &move);
    test::settle();
    test::advanceUI(std::chrono::milliseconds(Matrix::headDimMilliseconds + 10));
    EXPECT_EQ(matrix->busHead(chain)->group->opacity(), 0.46);
}

// Unfolded, a source group reads as one block in the head column, in its colour; the group bar folds
// the group's lines into one whose crosspoints switch the whole group; its mute and slider act on the
// group, the slider storing once per gesture.
TEST_F(MatrixHeadsTest, AGroupBarFoldsItsLinesAndTheFoldedLineSwitchesAllMembers) {
    store->createLinkGroup(LinkGroup::Kind::sink, "Boxen", {"hp", "spk"});
    show();
    test::saveScreenshot(*matrix, "matrix-groups-unfolded");
    // A faint piece of the group's colour behind the bar and each member's head, meeting across the
    // gaps, and a stripe of the full colour over each member card's leading edge; none on other lines.
    const auto* barMark = matrix->groupMark(ElementRef::group(group));
    const auto* micMark = matrix->groupMark(test::ref("src.mic"));
    const auto* guestMark = matrix->groupMark(test::ref("src.guest"));
    ASSERT_TRUE(barMark && micMark && guestMark && micMark->stripe && guestMark->stripe);
    EXPECT_FALSE(barMark->stripe);
    EXPECT_FALSE(matrix->groupMark(test::ref("src.solo")));
    EXPECT_EQ(barMark->block->sceneBoundingRect().bottom(), micMark->block->sceneBoundingRect().top());
    EXPECT_EQ(micMark->block->sceneBoundingRect().bottom(), guestMark->block->sceneBoundingRect().top());
    const QColor tint = LinkGroupCard::color(PatchSnapshot::of(*store).linkGroups, store->linkGroups().front());
    EXPECT_EQ(micMark->stripe->color(), tint);
    EXPECT_EQ(guestMark->block->color(), Color::withOpacity(tint, Matrix::groupBlockOpacity));
    const GraphCardShellItem* micCard = matrix->headCard(test::ref("src.mic"));
    EXPECT_EQ(micMark->stripe->sceneBoundingRect().left(), micCard->sceneBoundingRect().left());
    EXPECT_GT(micMark->stripe->zValue(), micCard->zValue());
    EXPECT_LT(micMark->block->zValue(), micCard->zValue());
    EXPECT_LT(barMark->block->sceneBoundingRect().top(), matrix->groupBar(group)->sceneBoundingRect().top());
    MatrixGroupBarItem* bar = matrix->groupBar(group);
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isCollapsed());
    const double soloAt = matrix->headCard(test::ref("src.solo"))->sceneBoundingRect().top();
    click(matrix->view(), *bar, bar->collapseRect().center());
    EXPECT_TRUE(store->collapsedLinkGroups().contains(group));
    bar = matrix->groupBar(group);
    ASSERT_TRUE(bar && bar->isCollapsed());
    // The line below starts where it stood and eases up into its place, which it holds all along.
    GraphCardShellItem* solo = matrix->headCard(test::ref("src.solo"));
    EXPECT_EQ(solo->sceneBoundingRect().top(), soloAt);
    EXPECT_LT(solo->pos().y(), soloAt);
    test::advanceUI(std::chrono::milliseconds(Matrix::groupFoldMilliseconds / 2));
    EXPECT_LT(solo->sceneBoundingRect().top(), soloAt);
    EXPECT_GT(solo->sceneBoundingRect().top(), solo->pos().y());
    test::advanceUI(std::chrono::milliseconds(Matrix::groupFoldMilliseconds));
    EXPECT_EQ(solo->sceneBoundingRect().top(), solo->pos().y());
    EXPECT_FALSE(matrix->groupMark(ElementRef::group(group)));
    EXPECT_FALSE(matrix->groupMark(test::ref("src.mic")));
    ASSERT_EQ(matrix->aggregates().size(), 2u);
    EXPECT_FALSE(matrix->cell(test::ref("src.mic"), test::ref("sink.spk")));

    MatrixAggregateItem* first = matrix->aggregates().front();
    EXPECT_EQ(first->aggregate().countText(), "—");
    click(matrix->view(), *first, first->boundingRect().center());
    int routes = 0;
    for (const auto& r : store->routes()) routes += r.toUID == "spk" && r.fromSource ? 1 : 0;
    EXPECT_EQ(routes, 2);
    ASSERT_EQ(matrix->aggregates().front()->aggregate().countText(), "2 Routen");
    test::saveScreenshot(*matrix, "matrix-groups-folded");

    // The mute, then a slider gesture from its start to its end: one store change.
    click(matrix->view(), *bar, bar->muteRect().center());
    EXPECT_TRUE(store->linkGroups().front().muted);
    bar = matrix->groupBar(group);
    std::vector<PatchChange> changes;
    const auto counted = store->changed.connect([&](const PatchChange& c) { changes.push_back(c); });
    const auto slider = bar->slider().rect;
    QWidget* viewport = matrix->view().viewport();
    const auto send = [&](QEvent::Type type, QPointF local) {
        const QPoint at = matrix->view().mapFromScene(bar->mapToScene(local));
        QMouseEvent event(type, at, at, viewport->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, slider.center());
    send(QEvent::MouseMove, QPointF(slider.right() - 10, slider.center().y()));
    send(QEvent::MouseMove, QPointF(slider.right() + 40, slider.center().y()));
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(bar->shownGain(), 2.0f);
    send(QEvent::MouseButtonRelease, QPointF(slider.right() + 40, slider.center().y()));
    test::settle();
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(store->linkGroups().front().gain, 2.0f);

    // The output group's card in the strip below.
    ASSERT_EQ(matrix->groupCards().size(), 1u);
    EXPECT_EQ(matrix->groupCards().front()->card().group.name, "Boxen");
    matrix->view().ensureVisible(matrix->groupCards().front());
    test::saveScreenshot(*matrix, "matrix-output-group-strip");
}

// Over the mute button of a group bar or of an output group's card the help says what a click does now;
// elsewhere on the bar it is the bar's own.
TEST_F(MatrixHeadsTest, AGroupsMuteButtonTellsWhatAClickDoes) {
    const UUID outputs = store->createLinkGroup(LinkGroup::Kind::sink, "Boxen", {"hp", "spk"});
    show();
    const auto helpAt = [&](MatrixGroupControlItem* control, QPointF local) {
        matrix->view().ensureVisible(control);
        test::settle();
        const QPoint at = matrix->view().mapFromScene(control->mapToScene(local));
        QMouseEvent move(QEvent::MouseMove, at, at, matrix->view().viewport()->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(matrix->view().viewport(), &move);
        test::settle();
        return control->toolTip().toStdString();
    };
    const auto bar = [&] { return matrix->groupBar(group); };
    const auto card = [&] { return matrix->groupCards().front(); };
    struct Case {
        std::function<MatrixGroupControlItem*()> control;
        UUID group;
        bool muted;
        std::string help;
    };
    const Case cases[] = {
        {bar, group, false, "Gruppe stumm"},
        {bar, group, true, "Gruppe laut"},
        {card, outputs, false, "Ganze Gruppe stummschalten"},
        {card, outputs, true, "Gruppe wieder hörbar machen"},
    };
    for (const Case& c : cases) {
        for (const LinkGroup& g : store->linkGroups())
            if (g.id == c.group && g.muted != c.muted) store->toggleLinkGroupMuted(c.group);
        test::settle();
        EXPECT_EQ(helpAt(c.control(), c.control()->muteRect().center()), c.help) << c.help;
    }
    EXPECT_EQ(helpAt(bar(), bar()->collapseRect().center()), "Gruppe einklappen");
}

// A chip of the master bar feeds the mix from its line and takes it out again; the bar folds to its
// title line and stays folded for the next matrix.
TEST_F(MatrixHeadsTest, ChipsFeedTheMixAndTheBarFoldsForGood) {
    show();
    MatrixMasterBar& bar = matrix->masterBar();
    ASSERT_EQ(bar.layout().modules.size(), 2u);
    test::saveScreenshot(*matrix, "matrix-master-bar-open");
    QGraphicsItem* chip = bar.chip(1, test::ref("src.solo"));
    ASSERT_TRUE(chip);
    click(bar.view(), *chip, chip->boundingRect().center());
    ASSERT_TRUE(masterRoute("solo", 1));
    EXPECT_FALSE(masterRoute("solo", 0));
    chip = bar.chip(1, test::ref("src.solo"));
    ASSERT_TRUE(chip);
    click(bar.view(), *chip, chip->boundingRect().center());
    EXPECT_FALSE(masterRoute("solo", 1));

    ASSERT_TRUE(bar.addTile());
    click(bar.view(), *bar.addTile(), bar.addTile()->boundingRect().center());
    EXPECT_EQ(bar.layout().modules.size(), 3u);

    const int open = bar.view().height();
    bar.toggleCollapsed();
    test::settle();
    EXPECT_TRUE(bar.layout().modules.empty());
    EXPECT_FALSE(bar.addTile());
    // Height and chevron ease to the folded bar.
    EXPECT_EQ(bar.view().height(), open);
    test::advanceUI(std::chrono::milliseconds(Matrix::masterFoldMilliseconds / 2));
    EXPECT_LT(bar.view().height(), open);
    EXPECT_GT(bar.view().height(), bar.layout().height);
    EXPECT_LT(bar.chevronTurn(), 0);
    EXPECT_GT(bar.chevronTurn(), -90);
    test::advanceUI(std::chrono::milliseconds(Matrix::masterFoldMilliseconds));
    EXPECT_EQ(bar.view().height(), int(std::ceil(bar.layout().height)));
    EXPECT_EQ(bar.chevronTurn(), -90);
    test::saveScreenshot(*matrix, "matrix-master-bar-folded");
    matrix.reset();
    show();
    EXPECT_TRUE(matrix->masterBar().isCollapsed());
}

// A mix sent to the phones from the master bar is heard there at the mix's level; a chip switched off
// takes its line out of the mix at once, fading rather than cutting.
TEST_F(MatrixHeadsTest, AMonitoredMixIsHeardAtTheOutputAtThePairsLevel) {
    start(*store);
    ASSERT_TRUE(store->isRunning());
    show();
    MatrixMasterBar& bar = matrix->masterBar();
    EXPECT_LT(level("hp", 0), 1e-4f);
    click(bar.view(), *bar.chip(1, test::ref("src.mic")), bar.chip(1, test::ref("src.mic"))->boundingRect().center());
    ASSERT_TRUE(masterRoute("mic", 1));
    EXPECT_TRUE(Matrix::run(bar.monitorMenu(1), {"hp"}));
    test::settle();
    EXPECT_EQ(Matrix::monitor(PatchSnapshot::of(*store), 1).label(), "ABHÖREN → hp");
    store->setPairGain(kOwn, 1, 0.5f);
    VirtualTime::advance(200ms);
    EXPECT_NEAR(decibels(level("hp", 0) / kSineRMS), decibels(0.5f), 0.5f);
    EXPECT_LT(level("spk", 0), 1e-4f);

    // Off: silent within a few milliseconds, never louder than before on the way down.
    const float before = level("hp", 0);
    click(bar.view(), *bar.chip(1, test::ref("src.mic")), bar.chip(1, test::ref("src.mic"))->boundingRect().center());
    EXPECT_FALSE(masterRoute("mic", 1));
    for (int step = 0; step < 4; ++step) {
        VirtualTime::advance(5ms);
        EXPECT_LE(hardware.outputLevel("hp", 0, 240), before * 1.05f) << step;
    }
    VirtualTime::advance(30ms);
    EXPECT_LT(hardware.outputLevel("hp", 0, 480), 1e-3f);
    store->stop();
}

}  // namespace
}  // namespace fw
