// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QWheelEvent>

#include "App/Support/GraphStoreFixture.hpp"
#include "App/Support/GraphStoreInternals.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Support/UI/DenseFlowPatch.hpp"
#include "Support/UI/WideMatrixPatch.hpp"
#include "UI/Matrix/MatrixHeadItem.hpp"
#include "UI/Matrix/MatrixTesting.hpp"
#include "UI/Matrix/MatrixView.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SceneKit/Cards/GraphCardShellItem.hpp"
#include "UI/SceneKit/Viewport/GraphZoomBar.hpp"
#include "UI/Support/RepaintRecorder.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

// The matrix of a real patch on the simulated hardware, driven with the pointer: routes made, opened,
// levelled and cut at the crosspoints, the heads' menus, and the zoom.

namespace fw {
namespace {

using namespace std::chrono_literals;

// Two microphones (the first playing a sine) in one source link group, a third on its own, two speakers.
class MatrixViewTest : public test::GraphStoreTest {
protected:
    MatrixViewTest() {
        for (const char* mic : {"mic", "guest", "solo"}) addDevice(inputDevice(mic));
        addDevice(outputDevice("spk"));
        addDevice(outputDevice("hp"));
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
        store = makeStore(PatchConfig{.name = "P",
                                      .sources = {device("mic"), device("guest"), device("solo")},
                                      .sinks = {device("spk"), device("hp")},
                                      .routesMigrated = true,
                                      .laneRoutesMigrated = true});
        publishOwnDevice(*store);
        showDevices(*store);
        group = store->createLinkGroup(LinkGroup::Kind::source, "Mikros", {"mic", "guest"});
        store->setOnMutation([this] { ++mutations; });
        services.selectInspector = [this](const ElementRef& s) {
            opened.push_back(s);
            inspected = inspected == s ? std::nullopt : std::optional(s);
        };
        services.inspected = [this] { return inspected; };
        UserDefaults::standard().set("gainTaperLinear", false);
    }

    ~MatrixViewTest() override { matrix.reset(); }

    // Tall enough for every line above the master bar.
    void show(QSize size = {1500, 1300}) {
        if (!feed) feed = std::make_unique<PatchViewFeed>(*store);
        matrix = std::make_unique<MatrixView>(*feed, services);
        matrix->resize(size);
        matrix->show();
        test::settle();
    }

    MatrixCellItem& cell(const std::string& row, const std::string& col) {
        MatrixCellItem* found = matrix->cell(ElementRef::source(row), ElementRef::output(col));
        if (!found) throw std::out_of_range(row + " × " + col);
        return *found;
    }

    QPoint at(const MatrixCellItem& item, QPointF local) const {
        return matrix->view().mapFromScene(item.mapToScene(local));
    }

    void mouse(QEvent::Type type, QPoint local, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* viewport = matrix->view().viewport();
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, local, viewport->mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(viewport, &event);
    }

    void clickAt(QPoint local, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, local, modifiers);
        mouse(QEvent::MouseButtonRelease, local, modifiers);
        test::settle();
    }

    /// A press at `from`, moves by each step of `dy` (total translation), a release.
    void drag(QPoint from, std::initializer_list<int> dys, std::function<void()> afterEach = {}) {
        mouse(QEvent::MouseButtonPress, from);
        QPoint last = from;
        for (const int dy : dys) {
            last = from + QPoint(0, dy);
            mouse(QEvent::MouseMove, last);
            if (afterEach) afterEach();
        }
        mouse(QEvent::MouseButtonRelease, last);
        test::settle();
    }

    const RouteConfig* routeTo(const std::string& source, const std::string& sink) const {
        for (const auto& r : store->routes())
            if (r.fromSource == source && r.toUID == sink && !r.fromPair) return &r;
        return nullptr;
    }

    std::unique_ptr<GraphStore> store;
    std::unique_ptr<PatchViewFeed> feed;
    std::unique_ptr<MatrixView> matrix;
    MatrixView::Services services;
    std::optional<ElementRef> inspected;
    std::vector<ElementRef> opened;
    UUID group;
    int mutations = 0;
};

TEST_F(MatrixViewTest, LinesAndColumnsFollowThePatch) {
    show();
    std::vector<std::string> lines;
    for (const auto& line : matrix->grid().lines) lines.push_back(test::name(line.item));
    EXPECT_EQ(lines, (std::vector<std::string>{"ghead." + group.uuidString(), "src.mic", "src.guest", "src.solo"}));
    EXPECT_EQ(matrix->cells().size(), 6u);
    ASSERT_TRUE(matrix->head(test::ref("sink.spk")) && matrix->addSourceHead() && matrix->addTargetHead());
    test::saveScreenshot(*matrix, "matrix-small-empty");

    // A new output is a new column at the next turn.
    addDevice(outputDevice("line"));
    showDevices(*store);
    store->addSink("line");
    test::settle();
    EXPECT_TRUE(matrix->cell(test::ref("src.solo"), test::ref("sink.line")));
}

// A click on an empty socket connects the whole link group, heard at once on the running patch; a click on
// the module opens the inspector; its cut button closes that inspector and cuts the route for the group.
TEST_F(MatrixViewTest, AClickMakesARouteAndTheCutButtonCutsIt) {
    start(*store);
    ASSERT_TRUE(store->isRunning());
    show();
    EXPECT_LT(level("spk", 0), 1e-4f);

    clickAt(at(cell("mic", "spk"), cell("mic", "spk").boundingRect().center()));
    ASSERT_TRUE(routeTo("mic", "spk") && routeTo("guest", "spk"));
    EXPECT_FALSE(routeTo("solo", "spk"));
    EXPECT_EQ(routeTo("mic", "spk")->gain, 1.0f);
    EXPECT_TRUE(cell("guest", "spk").route());
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spk", 0), kSineRMS, 2e-3f);

    const UUID id = routeTo("mic", "spk")->id;
    clickAt(at(cell("mic", "spk"), cell("mic", "spk").moduleRect().center() + QPointF(-20, 10)));
    EXPECT_EQ(inspected, ElementRef::route(id));

    // Option-click cycles the channels and leaves the inspector alone.
    clickAt(at(cell("mic", "spk"), cell("mic", "spk").moduleRect().center()), Qt::AltModifier);
    EXPECT_EQ(routeTo("mic", "spk")->fromChannel, "left");
    EXPECT_EQ(inspected, ElementRef::route(id));
    clickAt(at(cell("solo", "spk"), cell("solo", "spk").boundingRect().center()), Qt::AltModifier);
    EXPECT_FALSE(routeTo("solo", "spk"));

    clickAt(at(cell("mic", "spk"), cell("mic", "spk").cutRect().center()));
    EXPECT_FALSE(routeTo("mic", "spk") || routeTo("guest", "spk"));
    EXPECT_EQ(inspected, std::nullopt);
    EXPECT_FALSE(cell("mic", "spk").route());
    VirtualTime::advance(200ms);
    EXPECT_LT(level("spk", 0), 1e-3f);
}

// A vertical drag levels the route from where it began, playing each step and storing once at its end
// as one change that names only the route; only the dragged crosspoint repaints and the grid is not laid
// out again. A press that moves less than 4 points is a click.
TEST_F(MatrixViewTest, ADragSetsTheGainAndRepaintsOnlyItsCrosspoint) {
    store->ensureRoute(std::string("solo"), std::nullopt, std::nullopt, "spk", 0);
    store->ensureRoute(std::string("solo"), std::nullopt, std::nullopt, "hp", 0);
    const UUID id = routeTo("solo", "spk")->id;
    store->setRouteGain(id, 0.125f);
    show();
    const int layouts = matrix->layoutCount();
    MatrixCellItem& dragged = cell("solo", "spk");
    const QPoint from = at(dragged, dragged.moduleRect().center() + QPointF(-20, 10));
    // The view zooms the grid: the drag is measured in the grid's points.
    const double z = matrix->zoom();

    drag(from, {0, int(3 * z)});
    EXPECT_EQ(inspected, ElementRef::route(id));
    EXPECT_EQ(routeTo("solo", "spk")->gain, 0.125f);

    std::vector<PatchChange> changes;
    const auto subscription = store->changed.connect([&](const PatchChange& c) { changes.push_back(c); });
    test::RepaintRecorder recorder(*matrix->view().viewport());
    const QRect area = matrix->view().mapFromScene(dragged.sceneBoundingRect()).boundingRect().adjusted(-4, -4, 4, 4);
    const int before = mutations;
    // Each step plays through the preview and shows on the module; the store takes the gesture once.
    drag(from, {int(-30 * z), int(-55 * z)}, [&] {
        test::settle();
        EXPECT_EQ(routeTo("solo", "spk")->gain, 0.125f);
        EXPECT_TRUE(dragged.isDragging());
        EXPECT_GT(dragged.shownGain(), 0.125f);
    });
    EXPECT_NEAR(routeTo("solo", "spk")->gain, 1.0f, 0.03f);
    EXPECT_EQ(dragged.shownGain(), routeTo("solo", "spk")->gain);
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(mutations - before, 1);
    for (const auto& c : changes) EXPECT_EQ(c.routes.updated, (std::set<UUID>{id}));
    const QRect beyond = (recorder.painted - area).boundingRect();
    EXPECT_FALSE(recorder.painted.isEmpty());
    EXPECT_TRUE(beyond.isEmpty()) << "painted beyond the crosspoint: " << beyond.x() << "," << beyond.y() << " "
                                  << beyond.width() << "×" << beyond.height();
    EXPECT_EQ(matrix->layoutCount(), layouts);

    // A new drag takes its base from the gain now; far down ends at 0, far up at 2.
    drag(from, {int(200 * z)});
    EXPECT_EQ(routeTo("solo", "spk")->gain, 0.0f);
    drag(from, {int(-400 * z)});
    EXPECT_EQ(routeTo("solo", "spk")->gain, 2.0f);
}

// A gain of a source, an output, a lane or a route is a change of values: the grid is not laid out
// again, and only the head's card or the crosspoint that shows it repaints; a lane's gain shows in the
// master bar only.
TEST_F(MatrixViewTest, AGainChangeLaysNothingOutAndRepaintsOnlyWhatShowsIt) {
    store->ensureRoute(std::string("solo"), std::nullopt, std::nullopt, "spk", 0);
    show();
    const UUID route = routeTo("solo", "spk")->id;
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<QGraphicsItem*()> shows;
    };
    const Case cases[] = {
        {"source", [&] { store->setSourceGain("solo", 0.5f); },
         [&] { return matrix->headCard(ElementRef::source("solo")); }},
        {"output", [&] { store->setSinkMixGain("hp", 0.5f); }, [&] { return matrix->headCard(ElementRef::output("hp")); }},
        {"lane", [&] { store->setPairGain(store->ownDeviceUID(), 0, 0.5f); }, [] { return nullptr; }},
        {"route", [&] { store->setRouteGain(route, 0.5f); },
         [&] { return matrix->cell(ElementRef::source("solo"), ElementRef::output("spk")); }},
    };
    // The scene draws the items it placed before it was first shown at its first update, whatever item
    // asks for it: that update is not the change's.
    matrix->headCard(ElementRef::output("spk"))->update();
    test::settle();
    for (const Case& c : cases) {
        test::settle();
        const int layouts = matrix->layoutCount();
        test::RepaintRecorder recorder(*matrix->view().viewport());
        c.change();
        test::settle();
        EXPECT_EQ(matrix->layoutCount(), layouts) << c.what;
        const QRegion beyond = recorder.beyond(matrix->view(), c.shows());
        EXPECT_TRUE(beyond.isEmpty()) << c.what << ": painted beyond what shows it, " << test::describe(beyond);
    }
}

// The wheel over a route module levels that route and does not scroll; over an empty socket it changes
// nothing.
TEST_F(MatrixViewTest, TheWheelOverAModuleLevelsItsRoute) {
    store->ensureRoute(std::string("solo"), std::nullopt, std::nullopt, "spk", 0);
    show({900, 1000});
    const auto wheel = [&](const MatrixCellItem& item, QPointF local) {
        const QPoint point = at(item, local);
        QMouseEvent move(QEvent::MouseMove, point, point, matrix->view().viewport()->mapToGlobal(point), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(matrix->view().viewport(), &move);
        test::settle();
        QWheelEvent event(point, matrix->view().viewport()->mapToGlobal(point), {}, {0, -120 * 5}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(matrix->view().viewport(), &event);
        test::settle();
    };
    MatrixCellItem& routed = cell("solo", "spk");
    wheel(routed, routed.moduleRect().center());
    EXPECT_NEAR(routeTo("solo", "spk")->gain, std::pow(0.95f, 3.0f), 1e-4);
    wheel(cell("solo", "hp"), cell("solo", "hp").boundingRect().center());
    EXPECT_FALSE(routeTo("solo", "hp"));
    EXPECT_NEAR(routeTo("solo", "spk")->gain, std::pow(0.95f, 3.0f), 1e-4);
}

TEST_F(MatrixViewTest, TheCrosspointMenuConnectsCutsAndSetsChannelsAndGain) {
    show();
    const auto titles = [](QMenu& menu) {
        std::vector<std::string> out;
        for (QAction* action : menu.actions()) out.push_back(action->text().toStdString());
        return out;
    };
    const auto trigger = [&](QMenu& menu, const std::string& text) {
        for (QAction* action : menu.actions())
            if (action->text().toStdString() == text) return action->trigger();
        for (QAction* action : menu.actions())
            if (action->menu())
                for (QAction* inner : action->menu()->actions())
                    if (inner->text().toStdString() == text) return inner->trigger();
        FAIL() << text;
    };
    MatrixCellItem* solo = &cell("solo", "hp");
    auto menu = matrix->cellMenu(solo->row(), solo->column());
    EXPECT_EQ(titles(*menu), std::vector<std::string>{"Verbinden"});
    trigger(*menu, "Verbinden");
    test::settle();
    ASSERT_TRUE(routeTo("solo", "hp"));
    const UUID id = routeTo("solo", "hp")->id;
    store->setRouteGain(id, 0.5f);

    solo = &cell("solo", "hp");
    menu = matrix->cellMenu(solo->row(), solo->column());
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"Route trennen", "Lautstärke auf 100 %", "Kanäle"}));
    EXPECT_EQ(titles(*menu->actions()[2]->menu()),
              (std::vector<std::string>{"✓ Beide (L→L, R→R)", "Nur links", "Nur rechts"}));
    trigger(*menu, "Nur rechts");
    trigger(*menu, "Lautstärke auf 100 %");
    EXPECT_EQ(routeTo("solo", "hp")->fromChannel, "right");
    EXPECT_EQ(routeTo("solo", "hp")->gain, 1.0f);
    const int before = mutations;
    trigger(*menu, "Lautstärke auf 100 %");
    EXPECT_EQ(mutations, before + 1);

    // Cutting the route the inspector shows closes the inspector first.
    inspected = ElementRef::route(id);
    trigger(*menu, "Route trennen");
    EXPECT_FALSE(routeTo("solo", "hp"));
    EXPECT_EQ(inspected, std::nullopt);
    test::settle();
    EXPECT_FALSE(cell("solo", "hp").route());
}

// The output heads' menu makes output groups and fills them; a new group's name is asked at once.
TEST_F(MatrixViewTest, TheLinkGroupMenuMakesAndFillsOutputGroups) {
    store->createLinkGroup(LinkGroup::Kind::sink, std::nullopt, {});
    store->createLinkGroup(LinkGroup::Kind::sink, std::nullopt, {});
    show();
    // The link-group items follow the output's mute, its switch and a divider.
    auto menu = matrix->headMenu(test::ref("sink.spk"));
    ASSERT_EQ(menu->actions().size(), 4u);
    QMenu* join = menu->actions()[3]->menu();
    ASSERT_TRUE(join);
    std::vector<std::string> items;
    for (QAction* action : join->actions()) items.push_back(action->isSeparator() ? "—" : action->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"Ausgangs-Gruppe 1", "Ausgangs-Gruppe 2", "—", "Neue Gruppe …"}));
    join->actions().back()->trigger();
    test::settle();
    const auto mine = store->document().linkGroup("spk");
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->name, "Ausgangs-Gruppe 3");
    auto* dialog = dynamic_cast<QInputDialog*>(matrix->renameDialog());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->textValue().toStdString(), "Ausgangs-Gruppe 3");
    dialog->setTextValue(QStringLiteral("Monitore"));
    dialog->accept();
    test::settle();
    EXPECT_EQ(store->document().linkGroup("spk")->name, "Monitore");

    // The group's entry is marked, and the menu offers to leave it; a source line offers source groups only.
    menu = matrix->headMenu(test::ref("sink.spk"));
    ASSERT_EQ(menu->actions().size(), 5u);
    EXPECT_EQ(menu->actions()[3]->menu()->actions()[2]->text().toStdString(), "✓ Monitore");
    EXPECT_EQ(menu->actions()[4]->text().toStdString(), "Aus Gruppe „Monitore“ entfernen");
    menu->actions()[4]->trigger();
    EXPECT_FALSE(store->document().linkGroup("spk"));
    menu = matrix->headMenu(test::ref("src.solo"));
    EXPECT_EQ(menu->actions()[4]->menu()->actions()[0]->text().toStdString(), "Mikros");
}

// The zoom follows the width until it is stepped; the lock keeps the matrix's own zoom and density.
TEST_F(MatrixViewTest, ZoomFollowsTheWidthUntilSteppedAndTheLockHoldsIt) {
    auto& defaults = UserDefaults::standard();
    show({1000, 800});
    // Two outputs at full density: 3 × 6 + 4 × 360 + 52 points of grid, or the own device's mixes if wider.
    const int pairs = PatchSnapshot::of(*store).ownPairCount();
    const double natural = std::max(1510.0, 372.0 * pairs + 136);
    const double fitted = double(matrix->view().viewport()->width()) / natural;
    EXPECT_NEAR(matrix->zoom(), fitted, 1e-9);
    matrix->resize(1400, 800);
    test::settle();
    EXPECT_GT(matrix->zoom(), fitted);

    matrix->zoomBar().zoomInButton()->click();
    test::settle();
    EXPECT_FALSE(defaults.boolValue(Matrix::autoFitKey).value_or(true));
    const double stepped = matrix->zoom();
    EXPECT_NEAR(stepped * 10, std::round(stepped * 10), 1e-9);
    matrix->resize(900, 800);
    test::settle();
    EXPECT_EQ(matrix->zoom(), stepped);

    matrix->zoomBar().lockButton()->click();
    defaults.set(Matrix::densityKey, std::string("minimal"));
    defaults.set(Matrix::uiZoomKey, 1.5);
    test::settle();
    EXPECT_EQ(matrix->zoom(), stepped);
    EXPECT_EQ(matrix->grid().size.cardWidth, 360);
    matrix->zoomBar().lockButton()->click();
    test::settle();
    EXPECT_EQ(matrix->zoom(), 1.5);
    EXPECT_EQ(matrix->grid().size.cardWidth, 260);
    test::saveScreenshot(*matrix, "matrix-small-minimal");
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// A wide patch, every crosspoint routed: a meter tick moves the modules' meters without laying the grid
// out; pictures of it at both densities and of a crosspoint's menu.
class WideMatrixTest : public test::GraphStoreTest {
protected:
    WideMatrixTest() {
        test::WideMatrixPatch::addDevices(hardware);
        store = makeStore(test::WideMatrixPatch::config());
        publishOwnDevice(*store);
        showDevices(*store);
        test::internals(*store).setIsRunning(true);
    }
    ~WideMatrixTest() override { matrix.reset(); }

    std::unique_ptr<GraphStore> store;
    std::unique_ptr<PatchViewFeed> feed;
    std::unique_ptr<MatrixView> matrix;
};

TEST_F(WideMatrixTest, MetersFollowTheLevelTicksWithoutALayout) {
    feed = std::make_unique<PatchViewFeed>(*store);
    matrix = std::make_unique<MatrixView>(*feed);
    matrix->resize(1620, 780);
    matrix->show();
    test::settle();
    ASSERT_EQ(matrix->cells().size(), std::size_t(test::WideMatrixPatch::sources * test::WideMatrixPatch::outputs));
    const int layouts = matrix->layoutCount();
    store->levels().update(test::WideMatrixPatch::levels(3), {}, 0, {}, {});
    test::settle();
    const MatrixCellItem* cell = matrix->cell(ElementRef::source(test::WideMatrixPatch::input(1)),
                                              ElementRef::output(test::WideMatrixPatch::output(0)));
    ASSERT_TRUE(cell && cell->route());
    EXPECT_GT(cell->meterLevels()[0], 0);
    EXPECT_TRUE(cell->isCarrying());
    EXPECT_EQ(matrix->layoutCount(), layouts);
    test::saveScreenshot(*matrix, "matrix-24x12");

    auto menu = matrix->cellMenu(cell->row(), cell->column());
    menu->resize(menu->sizeHint());
    test::saveScreenshot(*menu, "matrix-context-menu");

    UserDefaults::standard().set(Matrix::densityKey, std::string("minimal"));
    test::settle();
    EXPECT_EQ(matrix->grid().size.cardHeight, 104);
    test::saveScreenshot(*matrix, "matrix-24x12-minimal");
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

TEST_F(MatrixViewTest, TheHintStaysClosedOnceClosed) {
    show();
    ASSERT_TRUE(matrix->hint().isVisible());
    // It lies below the grid, never over a crosspoint; closed, the grid takes its room.
    QWidget* grid = matrix->view().viewport();
    const QRect gridArea(grid->mapTo(matrix.get(), QPoint()), grid->size());
    const QRect hintArea(matrix->hint().mapTo(matrix.get(), QPoint()), matrix->hint().size());
    EXPECT_FALSE(gridArea.intersects(hintArea));
    EXPECT_LE(gridArea.bottom(), hintArea.top());
    const int gridHeight = grid->height();
    // Its light bulb is the symbol set's own.
    const auto* bulb = matrix->hint().findChild<QLabel*>(QStringLiteral("matrixHintBulb"));
    ASSERT_TRUE(bulb);
    EXPECT_TRUE(Symbols::isKnown("lightbulb.fill"));
    EXPECT_EQ(bulb->pixmap().toImage(), Symbols::icon("lightbulb.fill", Color::fwAccent(), 12).pixmap(12, 12).toImage());
    auto* close = matrix->hint().findChild<QToolButton*>();
    ASSERT_TRUE(close);
    close->click();
    test::settle();
    EXPECT_FALSE(matrix->hint().isVisible());
    EXPECT_GT(grid->height(), gridHeight + hintArea.height());
    show();
    EXPECT_FALSE(matrix->hint().isVisible());
}

// The busy patch of the flow graph's tests: buses at their first member's place, a picture of it.
class FixtureMatrixTest : public test::GraphStoreTest {};

TEST_F(FixtureMatrixTest, BusesStandAtTheirFirstMember) {
    test::DenseFlowPatch::addDevices(hardware);
    auto store = makeStore(test::DenseFlowPatch::config());
    publishOwnDevice(*store);
    showDevices(*store);
    PatchViewFeed feed(*store);
    MatrixView matrix(feed);
    matrix.resize(1620, 900);
    matrix.show();
    test::settle();
    std::vector<std::string> lines;
    for (const auto& line : matrix.grid().lines) lines.push_back(test::name(line.item));
    ASSERT_EQ(lines.size(), 8u);  // three buses, five plain sources
    EXPECT_EQ(lines[0], "chain." + store->chains()[0].id.uuidString());
    EXPECT_EQ(lines[1], "chain." + store->chains()[1].id.uuidString());
    EXPECT_EQ(lines[2], "src." + test::DenseFlowPatch::input(6));
    EXPECT_EQ(lines[5], "chain." + store->chains()[2].id.uuidString());
    EXPECT_EQ(matrix.grid().columns.size(), 6u);
    test::saveScreenshot(matrix, "matrix-fixture");
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// Hovering a crosspoint lights its line and column as a crosshair and sets every other crosspoint back,
// easing there over 0.14 s while the heads of the other lines and columns dim over 0.16 s; a neighbour
// entered before the old one is left keeps the crosshair. An add head's face fades in under the pointer
// and out again over 0.14 s.
TEST_F(MatrixViewTest, HoverShowsACrosshair) {
    show();
    const auto hover = [&](QGraphicsItem& item) {
        const QPoint point = matrix->view().mapFromScene(item.sceneBoundingRect().center());
        QMouseEvent move(QEvent::MouseMove, point, point, matrix->view().viewport()->mapToGlobal(point), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(matrix->view().viewport(), &move);
        test::settle();
    };
    struct Eased {
        const char* what;
        std::function<double()> value;
        double from, to;
    };
    // Each value on its way a little after the change began, and at its target once its time is up.
    const auto eases = [&](const std::vector<Eased>& values) {
        test::advanceUI(60ms);
        for (const auto& v : values) {
            EXPECT_GT(std::abs(v.value() - v.from), 0.01) << v.what << " had not begun";
            EXPECT_GT(std::abs(v.value() - v.to), 0.01) << v.what << " was there at once";
        }
        test::advanceUI(110ms);
        for (const auto& v : values) EXPECT_NEAR(v.value(), v.to, 1e-4) << v.what;
    };
    const auto opacity = [](QGraphicsItem* item) { return [item] { return item->opacity(); }; };
    hover(cell("mic", "spk"));
    eases({{"a crosspoint off the crosshair", opacity(&cell("solo", "hp")), 1, 0.38},
           {"the hovered crosspoint's frame", [&] { return cell("mic", "spk").shownLook().fill.alphaF(); }, 0.025, 0.10},
           {"another line's head", opacity(matrix->headCard(ElementRef::source("solo"))), 1, 0.46},
           {"another column's head", opacity(matrix->headCard(ElementRef::output("hp"))), 1, 0.46}});
    EXPECT_EQ(cell("mic", "spk").opacity(), 1);
    EXPECT_EQ(cell("mic", "hp").opacity(), 1);
    EXPECT_EQ(cell("solo", "spk").opacity(), 1);
    EXPECT_EQ(matrix->headCard(ElementRef::source("mic"))->opacity(), 1);
    EXPECT_EQ(matrix->headCard(ElementRef::output("spk"))->opacity(), 1);
    test::saveScreenshot(*matrix, "matrix-hover");
    hover(cell("solo", "hp"));
    eases({{"a crosspoint that left the crosshair", opacity(&cell("mic", "spk")), 1, 0.38},
           {"a crosspoint back on it", opacity(&cell("solo", "hp")), 0.38, 1},
           {"the head of the line left", opacity(matrix->headCard(ElementRef::source("mic"))), 1, 0.46}});
    EXPECT_EQ(cell("solo", "spk").opacity(), 1);

    MatrixHeadItem& add = *matrix->addTargetHead();
    EXPECT_EQ(add.faceOpacity(), 0);
    hover(add);
    eases({{"the add head's face", [&] { return add.faceOpacity(); }, 0, 1},
           {"a crosspoint as the pointer left the grid", opacity(&cell("mic", "spk")), 0.38, 1}});
    test::saveScreenshot(*matrix, "matrix-add-head-hover");
    hover(cell("solo", "hp"));
    eases({{"the add head's face", [&] { return add.faceOpacity(); }, 1, 0}});
}

// A route module tells assistive technology which line goes to which output, at the readout's percent and
// on which channel; its cut button shows its own help under the pointer, the rest of the module the cell's.
TEST_F(MatrixViewTest, ARouteModuleNamesItsRouteAndItsCutButtonItsAction) {
    store->ensureRoute(std::string("solo"), std::nullopt, std::nullopt, "spk", 0);
    const UUID id = routeTo("solo", "spk")->id;
    store->setRouteGain(id, 0.125f);
    store->cycleRouteChannels(id);
    show();
    EXPECT_EQ(cell("solo", "spk").accessibleLabel(), "solo nach spk") << "uids, as the devices have no names";
    EXPECT_EQ(cell("solo", "spk").accessibleValue(), "50 Prozent, Kanal left");
    EXPECT_EQ(cell("solo", "hp").accessibleLabel(), "") << "an empty socket is no route module";

    const auto hover = [&](QPointF local) {
        const QPoint point = at(cell("solo", "spk"), local);
        QMouseEvent move(QEvent::MouseMove, point, point, matrix->view().viewport()->mapToGlobal(point),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(matrix->view().viewport(), &move);
        test::settle();
        return cell("solo", "spk").toolTip().toStdString();
    };
    const std::string moduleHelp = hover(cell("solo", "spk").moduleRect().center());
    EXPECT_NE(moduleHelp, "Verbindung trennen");
    EXPECT_EQ(hover(cell("solo", "spk").cutRect().center()), "Verbindung trennen");
    EXPECT_EQ(hover(cell("solo", "spk").moduleRect().center()), moduleHelp);
}

// The inspector closing itself (its close button, Escape) takes the selected look off the crosspoint.
TEST_F(MatrixViewTest, TheSelectionMarkFollowsTheInspectorClosing) {
    store->ensureRoute(std::string("solo"), std::nullopt, std::nullopt, "spk", 0);
    show();
    MatrixCellItem& routed = cell("solo", "spk");
    clickAt(at(routed, routed.moduleRect().center() + QPointF(-20, 10)));
    ASSERT_EQ(inspected, ElementRef::route(routeTo("solo", "spk")->id));
    EXPECT_TRUE(routed.isSelectedMark());
    inspected.reset();
    matrix->inspectorClosed();
    EXPECT_FALSE(routed.isSelectedMark());
}

}  // namespace
}  // namespace fw
