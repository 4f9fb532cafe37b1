// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>

#include "App/PatchModel/CuratedFilters.hpp"
#include "App/Support/GraphStoreFixture.hpp"
#include "Foundation/TextCompare.hpp"
#include "Support/UI/VoicedEqualiser.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/ChainDrawer/AddFilterMenu.hpp"
#include "UI/ChainDrawer/ChainDrawerRules.hpp"
#include "UI/ChainDrawer/ChainFlowDrawer.hpp"
#include "UI/Controls/PowerButton.hpp"
#include "UI/EffectEditors/EqualiserBandRow.hpp"
#include "UI/EffectEditors/EqualiserEditor.hpp"
#include "UI/EffectEditors/FilterInlineEditor.hpp"
#include "UI/GraphWindow/GraphPane.hpp"
#include "UI/SidePanel/GraphSidePanel.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Theme/Palette.hpp"

// The chain drawer: its rules without a screen, then the drawer in the graph pane's inspector against a
// patch on the simulated hardware — boxes selected, switched, removed and dragged, the "+" popover.

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using Row = ChainDrawerRules::FlowRow;

// The fixed id ties the microphone's chainID to the chain. Tests that install a fresh chain under
// it keep both the patch's link and the inspector's selection valid.
const UUID kChain = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000006A1");

// The type and subtype are the same for all units made here, so a test that tells units apart does
// so by name, maker or maker code. The default code is one that the grouping leaves alone.
AudioUnitDescriptor unit(std::string name, std::string maker, std::string code = "Mkr1") {
    return {std::move(name), fourCharCode("aufx"), fourCharCode("test"), fourCharCode(code), std::move(maker)};
}

TEST(ChainDrawerRules, TheColumnsNumbersFollowTheLayoutAndTheStoredFold) {
    // The first two columns are the input and the rest the expected metrics. The column folds when
    // it is both wide and stored as folded, while the fold control follows the width alone.
    const struct {
        bool wide, stored;
        bool collapsed, control;
        double width, gap, spacing, bubble, ring, symbol, radius, padX, padY;
    } cases[] = {
        {true, false, false, true, 150, 12, 10, 22, 1.6, 10.5, 7, 8, 9},
        {true, true, true, true, 34, 8, 8, 30, 1.8, 12, 15, 0, 0},
        // A narrow drawer unfolds its column whatever is stored, and has no fold control.
        {false, true, false, false, 150, 12, 10, 22, 1.6, 10.5, 7, 8, 9},
        {false, false, false, false, 150, 12, 10, 22, 1.6, 10.5, 7, 8, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "wide " << c.wide << " stored " << c.stored);
        const auto m = ChainDrawerRules::flowMetrics(c.wide, c.stored);
        EXPECT_EQ(m.collapsed, c.collapsed);
        EXPECT_EQ(m.collapseControl, c.control);
        // The nine numbers are compared as one vector, so a failure prints them side by side. The
        // comparison is exact, which works because the metrics are expected as these very
        // constants and not as computed values.
        EXPECT_EQ(std::vector<double>({m.columnWidth, m.trailingGap, m.rowSpacing, m.bubble, m.ringWidth, m.symbolSize,
                                       m.cornerRadius, m.padX, m.padY}),
                  std::vector<double>({c.width, c.gap, c.spacing, c.bubble, c.ring, c.symbol, c.radius, c.padX, c.padY}));
    }
    // Sources, add and output are there even for an empty chain, and chevrons come with slots:
    // asking for them with no slots gives none. With two slots that makes 2 + 3 = 5 rows, or 2 * 2
    // + 3 = 7 with a chevron after each slot, the last included.
    EXPECT_THAT(ChainDrawerRules::flowRows(0, true), ElementsAre(Row::sources, Row::add, Row::output));
    EXPECT_THAT(ChainDrawerRules::flowRows(2, false), ElementsAre(Row::sources, Row::slot, Row::slot, Row::add, Row::output));
    EXPECT_THAT(ChainDrawerRules::flowRows(2, true),
                ElementsAre(Row::sources, Row::slot, Row::chevron, Row::slot, Row::chevron, Row::add, Row::output));
}

TEST(ChainDrawerRules, TheFoldMovesTheColumnOverAQuarterSecondAndSwitchesItsFormHalfway) {
    using ChainDrawerRules::foldFrame;
    EXPECT_DOUBLE_EQ(ChainDrawerRules::easeInOut(0), 0);
    EXPECT_NEAR(ChainDrawerRules::easeInOut(0.5), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(ChainDrawerRules::easeInOut(1), 1);
    // A straight line would give 0.2 here. The bound of 0.12 demands a clearly slower start, and
    // its mirror image 0.88 below a clearly slower end, without fixing the exact curve.
    EXPECT_LT(ChainDrawerRules::easeInOut(0.2), 0.2 * 0.6) << "it starts slowly";
    EXPECT_GT(ChainDrawerRules::easeInOut(0.8), 1 - 0.2 * 0.6) << "and ends slowly";

    // Width and gap run between the unfolded 150 and 12 and the folded 34 and 8. Halfway they are
    // (150 + 34) / 2 = 92 and (12 + 8) / 2 = 10, and the opacity is 0, so the switch of form is
    // not seen. The row at 9 s holds a late frame to the end state instead of letting it run past.
    const struct {
        bool collapsing;
        double elapsed;
        double width, gap;
        std::optional<bool> collapsedForm;  // none: the very middle, where the form switches
        double opacity;
    } frames[] = {
        {true, 0, 150, 12, false, 1},        {true, 0.125, 92, 10, std::nullopt, 0}, {true, 0.25, 34, 8, true, 1},
        {true, 9, 34, 8, true, 1},           {false, 0, 34, 8, true, 1},             {false, 0.125, 92, 10, std::nullopt, 0},
        {false, 0.25, 150, 12, false, 1},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(::testing::Message() << (f.collapsing ? "folding " : "unfolding ") << f.elapsed << " s");
        const auto frame = foldFrame(f.collapsing, f.elapsed);
        EXPECT_NEAR(frame.columnWidth, f.width, 1e-6);
        EXPECT_NEAR(frame.trailingGap, f.gap, 1e-6);
        // This asks whether a form is expected, not whether it is the folded one: an expected
        // false is compared too, and just the middle frames are skipped.
        if (f.collapsedForm) {
            EXPECT_EQ(frame.collapsedForm, *f.collapsedForm);
        }
        EXPECT_NEAR(frame.formOpacity, f.opacity, 1e-6);
    }
    // Turned back at any moment, the column goes back from where it stands.
    for (const double t : {0.03, 0.1, 0.2}) {
        // Folding for t must look like unfolding with t still to go, for example 0.1 s into the
        // one and 0.15 s into the other. The drawer can then reverse midway by changing direction
        // and elapsed time, without a jump. None of the three moments is the exact middle, where
        // the form is left open.
        EXPECT_NEAR(foldFrame(true, t).columnWidth, foldFrame(false, ChainDrawerRules::foldSeconds - t).columnWidth, 1e-6);
        EXPECT_EQ(foldFrame(true, t).collapsedForm, foldFrame(false, ChainDrawerRules::foldSeconds - t).collapsedForm);
    }
}

TEST(ChainDrawerRules, TheEditorAreaShowsTheSelectedSlotElseTheFirstElseANotice) {
    // Three of the slots are told apart by id and curated id, not by their audio: the two gain
    // slots even share this node and the name.
    const auto node = std::make_shared<AudioUnitNode>(std::make_shared<test::GainUnit>(1.0f));
    const FilterSlot loaded{.descriptor = {.name = "Gain"}, .unit = node};
    FilterSlot curated{.descriptor = {.name = "Gain"}, .unit = node};
    curated.curatedID = CuratedFilters::hall().id;
    // A slot without a unit counts as still loading, so leaving the unit out is all it takes to
    // get that state.
    const FilterSlot loading{.descriptor = {.name = "Hall"}};
    FilterSlot equaliser{.descriptor = {.name = "Equalizer"},
                         .unit = std::make_shared<AudioUnitNode>(test::allocatedEqualiser(test::voiceBands()))};
    equaliser.curatedID = CuratedFilters::equalizer().id;
    const FilterChain chain{.slots = {loaded, curated, loading, equaliser}};
    // An id that matches no slot falls back to the first slot, just as no selection does. A slot
    // that is found but still loading does not fall back: it gives a notice and no slot. The
    // equaliser has a curated id, yet the choice reports it through its own flag and leaves the
    // curated filter null.
    const struct {
        const char* what;
        FilterChain chain;
        std::optional<UUID> selected;
        const FilterSlot* slot;
        std::optional<std::string> notice;
        const CuratedFilter* curated;
        bool equaliser = false;
    } cases[] = {
        {"empty chain", FilterChain{}, std::nullopt, nullptr, "Filter ist leer — mit + einen Effekt hinzufügen.", nullptr},
        {"no selection", chain, std::nullopt, &chain.slots[0], std::nullopt, nullptr},
        {"a removed slot", chain, UUID::random(), &chain.slots[0], std::nullopt, nullptr},
        {"a curated slot", chain, curated.id, &chain.slots[1], std::nullopt, &CuratedFilters::hall()},
        {"a slot still loading", chain, loading.id, nullptr, "Effekt lädt noch …", nullptr},
        {"the curated equaliser, edited on its canvas", chain, equaliser.id, &chain.slots[3], std::nullopt, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto choice = ChainDrawerRules::editorChoice(c.chain, c.selected);
        EXPECT_EQ(choice.notice, c.notice);
        // Slots are compared by id because each case holds its own copy of the chain, so the
        // chosen slot's address differs from the expected one. A default UUID stands for no slot
        // on both sides.
        EXPECT_EQ(choice.slot ? choice.slot->id : UUID(), c.slot ? c.slot->id : UUID());
        // This compares addresses, so the choice has to point at the catalogue's own entry and not
        // at a copy of it.
        EXPECT_EQ(choice.curated, c.curated);
        EXPECT_EQ(choice.equaliser, c.equaliser);
    }
    EXPECT_EQ(ChainDrawerRules::boxHelp(curated), CuratedFilters::hall().name + " — Einstellungen unten zeigen");
    EXPECT_EQ(ChainDrawerRules::boxHelp(loading), "Hall — Plugin lädt noch …");
}

TEST(ChainDrawerRules, ThePopoverGroupsInstalledUnitsByMakerWithoutTheProgramsOwn) {
    // The maker code decides what is left out, not the maker's name: this unit claims to be from
    // Beta and is still dropped, which leaves no group at all.
    EXPECT_TRUE(ChainDrawerRules::makerGroups({unit("Eigen", "Beta", "Fwtc")}).empty());
    // The makers arrive unsorted and in mixed case. A plain byte-wise sort would put the
    // capitalised names first, so the expected alpha, Alpha, beta, Calf Studio Gear shows that
    // case is ignored for the order though not for the grouping.
    const auto groups = ChainDrawerRules::makerGroups({
        unit("Kompressor", "alpha"), unit("Hall", "Calf Studio Gear"), unit("Gate", "Alpha"),
        unit("Entrauschen", "Ferrowave", "Fwtc"), unit("Chorus", "Calf Studio Gear"), unit("Echo", "beta"),
    });
    std::vector<std::pair<std::string, std::vector<std::string>>> shown;
    for (const auto& group : groups) {
        shown.push_back({group.maker, {}});
        for (const auto& u : group.units) shown.back().second.push_back(u.name);
    }
    // Makers apart only in case are two groups, side by side; a group keeps the catalogue's order.
    using Group = std::pair<std::string, std::vector<std::string>>;
    EXPECT_THAT(shown, ElementsAre(Group{"alpha", {"Kompressor"}}, Group{"Alpha", {"Gate"}}, Group{"beta", {"Echo"}},
                                   Group{"Calf Studio Gear", {"Hall", "Chorus"}}));

    // The platform's effects are the program's here, under its name, however they were stored.
    const auto platform = ChainDrawerRules::makerGroups({unit("Hall", "Apple", "appl"), unit("Echo", "Anders", "appl")});
    ASSERT_EQ(platform.size(), 1u);
    EXPECT_EQ(platform[0].maker, "Ferrowave");
    EXPECT_EQ(platform[0].units.size(), 2u);

    // Leaving a row clears the panel only while that row is the one shown, whichever event comes first.
    using ChainDrawerRules::hovered;
    // The arguments are the row shown now, the row the event is for, and whether the pointer
    // enters it. In the second call the pointer has already entered b when the leave event of a
    // arrives, so b has to stay.
    EXPECT_EQ(hovered(std::nullopt, "a", true), "a");
    EXPECT_EQ(hovered("b", "a", false), "b");
    EXPECT_EQ(hovered("a", "a", false), std::nullopt);
}

// A running patch: the microphone through a chain of three gains to a speaker, in the graph pane.
class ChainDrawerTest : public test::GraphStoreTest {
protected:
    // The devices come before the store whose patch names them, and the chain is put in once the
    // store exists. The mutation callback is set after that, so installing the chain is not
    // counted as a save. The fold setting is reset before the pane is built because it is kept
    // outside the fixture, where an earlier test may have changed it.
    ChainDrawerTest() {
        addDevice(inputDevice("mic"));
        addDevice(outputDevice("spk"));
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
        PatchEndpoint mic = device("mic");
        mic.chainID = kChain;
        store = makeStore(PatchConfig{.name = "P", .sources = {mic}, .sinks = {device("spk")}});
        // The slots are kept in the fixture so that a test can put back the same ids and unit
        // nodes after a reorder and recognise a unit in the engine later.
        slots = {gainSlot(1), gainSlot(0.5f), gainSlot(1)};
        slots[0].descriptor.name = "A";
        slots[1].descriptor.name = "B";
        slots[2].descriptor.name = "C";
        test::internals(*store).setChains({FilterChain{.id = kChain, .name = "Kette", .slots = slots}});
        showDevices(*store);
        store->setOnMutation([this] { ++saves; });
        UserDefaults::standard().set(ChainDrawerRules::flowCollapsedKey, false);
        pane = std::make_unique<GraphPane>(*store);
        pane->resize(1200, 900);
        pane->show();
        test::settle();
    }
    // The pane was built on a reference to the store, so it goes first, while the store and the
    // slots are still whole.
    ~ChainDrawerTest() override { pane.reset(); }

    // Selecting the chain is what makes the inspector show its drawer, and the events have to be
    // handled before the drawer is fetched. The reference belongs to the panel, so a test that
    // changes the layout fetches it again.
    ChainFlowDrawer& open() {
        pane->selectInspector(ElementRef::chain(kChain));
        test::settle();
        return *pane->inspectorPanel()->chainDrawer();
    }

    // The order is read from the store and not from the boxes, so these checks prove that a drag
    // changed the patch and not just the picture.
    std::vector<std::string> order() const {
        std::vector<std::string> names;
        for (const auto& slot : store->chains()[0].slots) names.push_back(slot.descriptor.name);
        return names;
    }
    // Boxes are looked up by name at each use, since a change to the chain may replace or reorder
    // them. A missing name throws, which fails the test with that name instead of following a null
    // pointer.
    FlowEffectBox& box(ChainFlowDrawer& drawer, const std::string& name) {
        for (FlowEffectBox* b : drawer.boxes())
            if (b->accessibleName().toStdString() == name) return *b;
        throw std::runtime_error("no box " + name);
    }

    /// The pointer carrying a drag enters `target`, as the desktop's drag tells it; whether it is taken.
    static bool enter(FlowEffectBox& target, const QString& text) {
        // The data can live on the stack because sendEvent returns after the event has been
        // handled. The text does not choose the box being dragged: that comes from the drawer's
        // beginDrag, which has to be called first for the drag to be taken.
        QMimeData mime;
        mime.setText(text);
        QDragEnterEvent event(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &event);
        test::settle();
        return event.isAccepted();
    }
    static void drop(FlowEffectBox& target) {
        // As with entering, the text carries no meaning. Without a drag begun in the drawer, a
        // drop sent this way changes nothing, which the reorder test checks at its end.
        QMimeData mime;
        mime.setText(QStringLiteral("x"));
        QDropEvent event(QPointF(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &event);
        test::settle();
    }

    // Declared before the pane, so that it would also be destroyed after it.
    std::unique_ptr<GraphStore> store;
    std::unique_ptr<GraphPane> pane;
    std::vector<FilterSlot> slots;
    // Counts the mutations the store reports. Tests set it to zero before the stretch they
    // measure.
    int saves = 0;
};

TEST_F(ChainDrawerTest, DraggingABoxOverOthersReordersLiveAndTheEngineTakesTheOrderOnceAtTheDrop) {
    start(*store);
    ChainFlowDrawer& drawer = open();
    ASSERT_EQ(drawer.boxes().size(), 3u);

    // One table of single steps, each from A, B, C again and stopped: (dragged, over → order), no rebuild.
    const struct {
        const char* dragged;
        const char* over;
        std::vector<std::string> order;
    } steps[] = {
        {"A", "C", {"B", "C", "A"}}, {"C", "A", {"C", "A", "B"}}, {"A", "B", {"B", "A", "C"}}, {"B", "B", {"A", "B", "C"}},
    };
    store->stop();
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.dragged) + " over " + step.over);
        // Each step starts from the same three slots with the same ids, so the result of one step
        // cannot leak into the next.
        test::internals(*store).setChains({FilterChain{.id = kChain, .name = "Kette", .slots = slots}});
        test::settle();
        drawer.beginDrag(box(drawer, step.dragged).slotID());
        EXPECT_TRUE(enter(box(drawer, step.over), QStringLiteral("x")));
        EXPECT_EQ(order(), step.order);
        // The box is looked up again because entering it has already moved things: the drop goes
        // to where that box is now.
        drop(box(drawer, step.over));
        EXPECT_FALSE(store->isRunning()) << "a stopped patch is not started";
    }

    // Running: A over B and on over C in one gesture — each step saved, the dragged box dimmed, one
    // rebuild at the drop.
    test::internals(*store).setChains({FilterChain{.id = kChain, .name = "Kette", .slots = slots}});
    start(*store);
    // The log is emptied after the start, so the rebuild reasons counted from here on come from
    // the drags alone.
    log.clear();
    saves = 0;
    const UUID a = slots[0].id;
    drawer.beginDrag(a);
    EXPECT_TRUE(box(drawer, "A").graphicsEffect()) << "dimmed while dragged";
    enter(box(drawer, "B"), QStringLiteral("x"));
    EXPECT_EQ(order(), (std::vector<std::string>{"B", "A", "C"}));
    enter(box(drawer, "C"), QStringLiteral("x"));
    EXPECT_EQ(order(), (std::vector<std::string>{"B", "C", "A"}));
    // One save for each change of order, two in all; beginning the drag is not a mutation.
    EXPECT_EQ(saves, 2);
    EXPECT_THAT(rebuildReasons(), ::testing::IsEmpty()) << "the engine keeps its order during the drag";
    // The drop lands on the dragged box itself, since after the live reorder that is the box under
    // the pointer. It still has to commit the order.
    drop(box(drawer, "A"));
    EXPECT_EQ(drawer.draggedSlotID(), std::nullopt);
    EXPECT_FALSE(box(drawer, "A").graphicsEffect());
    EXPECT_THAT(rebuildReasons(), ElementsAre("Filter-Reihenfolge committed"));
    // The rebuild needs time to go through. The clock is virtual, so the test moves it on before
    // asking the engine which unit comes last.
    VirtualTime::advance(400ms);
    EXPECT_EQ(store->engine()->effectUnits().back(), slots[0].unit);
    drawer.endDrag();  // what follows QDrag::exec() after a drop
    EXPECT_EQ(rebuildReasons().size(), 1u);

    // A drag that comes back to where it began, dropped between the boxes, rebuilds nothing; text from
    // elsewhere is not taken.
    drawer.beginDrag(a);
    // The drag starts from B, C, A. Entering C puts A in its place and gives B, A, C; entering C
    // once more puts A behind it again. The order at the end equals the one at the start, so
    // ending the drag has nothing to commit.
    enter(box(drawer, "C"), QStringLiteral("x"));
    EXPECT_EQ(order(), (std::vector<std::string>{"B", "A", "C"}));
    enter(box(drawer, "C"), QStringLiteral("x"));
    EXPECT_EQ(order(), (std::vector<std::string>{"B", "C", "A"}));
    drawer.endDrag();
    EXPECT_EQ(rebuildReasons().size(), 1u);
    // The text is a real slot id, yet no drag is under way in the drawer, so it is refused. A
    // matching id alone must not move a slot.
    EXPECT_FALSE(enter(box(drawer, "B"), QString::fromStdString(a.uuidString())));
    drop(box(drawer, "B"));
    EXPECT_EQ(order(), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(rebuildReasons().size(), 1u);
}

TEST_F(ChainDrawerTest, BoxesSelectSwitchAndRemoveAndTheEditorFollowsTheSelection) {
    ChainFlowDrawer& drawer = open();
    EXPECT_TRUE(drawer.isWide()) << "a chain's panel is 620 wide";
    EXPECT_TRUE(box(drawer, "A").isSelected()) << "without a selection, the first";
    auto* editor = qobject_cast<FilterInlineEditor*>(drawer.editor());
    ASSERT_TRUE(editor);

    QTest::mouseClick(&box(drawer, "B"), Qt::LeftButton, {}, QPoint(40, 20));
    test::settle();
    // The selection is stored in the pane's inspector state as a slot id. The boxes and the editor
    // both follow from it.
    EXPECT_EQ(pane->inspector().drawerSlotID, slots[1].id);
    EXPECT_TRUE(box(drawer, "B").isSelected());
    EXPECT_FALSE(box(drawer, "A").isSelected());
    EXPECT_NE(drawer.editor(), editor) << "another slot, a new editor";
    const QWidget* editorOfB = drawer.editor();

    QTest::mouseClick(box(drawer, "B").powerButton(), Qt::LeftButton);
    test::settle();
    // Switching works on the stored slot, so the bypass is part of the patch and not a state of
    // the box.
    EXPECT_FALSE(store->chains()[0].slots[1].enabled);
    EXPECT_EQ(box(drawer, "B").bubbleColors()[2], Color::fwMuted()) << "bypassed: a grey bubble";
    EXPECT_EQ(drawer.editor(), editorOfB) << "the same slot keeps its editor";
    EXPECT_EQ(box(drawer, "C").bubbleColors()[1], Color::fwRun()) << "the third place is green";

    // The remove button shows while the pointer is on the box.
    FlowEffectBox& b = box(drawer, "B");
    EXPECT_FALSE(b.removeButton()->isVisible());
    // No real pointer moves in the test, so the enter event is made by hand. The button has to be
    // visible before it is clicked, hence the assertion that follows.
    QEnterEvent enterBox(QPointF(5, 5), QPointF(5, 5), b.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&b, &enterBox);
    ASSERT_TRUE(b.removeButton()->isVisible());
    QTest::mouseClick(b.removeButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(order(), (std::vector<std::string>{"A", "C"}));
    EXPECT_TRUE(box(drawer, "A").isSelected()) << "the removed slot's place goes to the first";

    // The loop runs over a copy because removeFilter changes the very list being read; iterating
    // the store's own slots would leave the loop with invalid iterators.
    for (const auto& slot : std::vector<FilterSlot>(store->chains()[0].slots)) store->removeFilter(slot.id);
    test::settle();
    EXPECT_EQ(drawer.notice().toStdString(), "Filter ist leer — mit + einen Effekt hinzufügen.");
    EXPECT_EQ(drawer.editor(), nullptr);
}

TEST_F(ChainDrawerTest, TheCuratedEqualiserShowsItsCanvasWhoseABHoldEndsWithIt) {
    FilterSlot equaliser{.descriptor = {.name = "Equalizer"},
                         .unit = std::make_shared<AudioUnitNode>(test::allocatedEqualiser(test::voiceBands()))};
    equaliser.curatedID = CuratedFilters::equalizer().id;
    // The chain is replaced before the drawer opens, so the equaliser is its first slot and is
    // shown without any selection.
    test::internals(*store).setChains({FilterChain{.id = kChain, .name = "Kette", .slots = {equaliser, slots[1]}}});
    ChainFlowDrawer& drawer = open();
    auto* editor = dynamic_cast<EQEditorView*>(drawer.editor());
    ASSERT_TRUE(editor) << "the canvas, not the curated knob";
    EXPECT_GE(editor->height(), 480) << "at its full height: the panel scrolls, not the canvas";
    EXPECT_EQ(drawer.editorWidth(), EQEditorView::desiredWidth());

    // The reference stays valid after the editor is gone, because the local slot shares ownership
    // of the unit's node.
    const auto& unit = *equaliser.unit->audioUnit();
    // Pressed but not released: the button never gets a release event in this test. Choosing
    // another slot takes the editor away in the middle of the hold, so the editor's end has to
    // lift the bypass, or the unit would stay silent in the chain.
    QTest::mousePress(editor->bandRow()->abButton(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(unit.shouldBypassEffect()) << "held: the chain without it";
    QTest::mouseClick(&box(drawer, "B"), Qt::LeftButton, {}, QPoint(40, 20));
    test::settle();
    EXPECT_FALSE(unit.shouldBypassEffect()) << "the hold ends with the editor";
}

TEST_F(ChainDrawerTest, TheWideColumnFoldsForEveryDrawerAndANarrowOneNeverDoes) {
    ChainFlowDrawer& drawer = open();
    ASSERT_TRUE(drawer.collapseControl()->isVisible());
    EXPECT_EQ(drawer.flowColumn()->width(), 150);
    // The choice is kept at once; the column gets there in a quarter second.
    QTest::mouseClick(drawer.collapseControl(), Qt::LeftButton);
    // Settling handles the waiting events without moving the fold on, so the drawer already
    // reports itself folded while the column still has its full width.
    test::settle();
    EXPECT_TRUE(drawer.isCollapsed());
    EXPECT_EQ(UserDefaults::standard().boolValue(ChainDrawerRules::flowCollapsedKey), true);
    EXPECT_EQ(drawer.flowColumn()->width(), 150);
    // 100 ms is short of the middle at 125 ms, so the width is still above 92 and the column still
    // has its unfolded form.
    test::advanceUI(100ms);
    const int midway = drawer.flowColumn()->width();
    EXPECT_LT(midway, 150);
    EXPECT_GT(midway, 92);
    EXPECT_TRUE(box(drawer, "A").powerButton()->isVisible()) << "boxes until the middle of the fold";

    // Turned back midway, it unfolds from where it stands.
    QTest::mouseClick(drawer.collapseControl(), Qt::LeftButton);
    test::settle();
    EXPECT_FALSE(drawer.isCollapsed());
    EXPECT_NEAR(drawer.flowColumn()->width(), midway, 1);
    // The turn came 100 ms into the fold, so the way back takes 100 ms as well and not the full
    // 250.
    test::advanceUI(100ms);
    EXPECT_EQ(drawer.flowColumn()->width(), 150);
    EXPECT_FALSE(drawer.isFolding());

    QTest::mouseClick(drawer.collapseControl(), Qt::LeftButton);
    test::settle();
    test::advanceUI(250ms);
    EXPECT_FALSE(drawer.isFolding());
    EXPECT_EQ(drawer.flowColumn()->width(), 34);
    EXPECT_FALSE(box(drawer, "A").powerButton()->isVisible()) << "a bubble only selects and drags";

    // A narrow pane: the column unfolded above the editor, no fold control, the stored fold kept.
    pane->resize(560, 900);
    test::settle();
    // The drawer is fetched again because the narrow layout need not use the same widget as the
    // wide one.
    ChainFlowDrawer& narrow = *pane->inspectorPanel()->chainDrawer();
    EXPECT_FALSE(narrow.isWide());
    EXPECT_FALSE(narrow.isCollapsed());
    EXPECT_FALSE(narrow.collapseControl()->isVisible());
    EXPECT_TRUE(box(narrow, "A").powerButton()->isVisible());
    EXPECT_EQ(UserDefaults::standard().boolValue(ChainDrawerRules::flowCollapsedKey), true);
    // The setting outlives this test, so the fold is taken back.
    UserDefaults::standard().set(ChainDrawerRules::flowCollapsedKey, false);
}

TEST_F(ChainDrawerTest, ThePlusOpensThePopoverThatAddsACuratedFilterOrAnInstalledUnitAndCloses) {
    // The second unit has the program's own maker code and does not appear in the popover, which
    // leaves one maker with one unit to count.
    test::internals(*store).setAvailableUnits({unit("Hall", "Calf Studio Gear"), unit("Eigen", "Ferrowave", "Fwtc")});
    ChainFlowDrawer& drawer = open();
    QTest::mouseClick(drawer.addMenu(), Qt::LeftButton);
    test::settle();
    AddFilterPopover* popover = drawer.addMenu()->popover();
    ASSERT_TRUE(popover && popover->isVisible());
    const auto rows = popover->rows();
    const auto curatedCount = static_cast<qsizetype>(CuratedFilters::all().size());
    // A folded unit is counted as well: it exists as a row from the start and is merely hidden.
    ASSERT_EQ(rows.size(), curatedCount + 2) << "the curated filters, one maker and its unit";
    EXPECT_EQ(rows[0]->text().toStdString(), CuratedFilters::all()[0].name);
    EXPECT_EQ(rows[curatedCount]->text(), QStringLiteral("Calf Studio Gear"));
    EXPECT_FALSE(rows[curatedCount + 1]->isVisible()) << "a maker's group opens folded";

    const CuratedFilter& second = CuratedFilters::all()[1];
    popover->hoverRow(CuratedFilters::all()[0].id, true);
    popover->hoverRow(second.id, true);
    // The leave event of the first row comes after the second was entered, so it must not clear
    // the details now shown.
    popover->hoverRow(CuratedFilters::all()[0].id, false);
    EXPECT_THAT(popover->detailTexts(),
                ElementsAre(QString::fromStdString(second.name), QString::fromStdString(uppercased(second.techName)),
                            QString::fromStdString(second.hint)));
    popover->hoverRow(second.id, false);
    EXPECT_THAT(popover->detailTexts(), ElementsAre(QStringLiteral("Über einen Filter fahren,\num zu sehen, was er macht.")));

    // Checked before the added unit loads: this fixture's units fail to load, and their slots go.
    rows[1]->click();
    EXPECT_EQ(store->chains()[0].slots.back().curatedID, second.id);
    EXPECT_FALSE(popover->isVisible());
    test::settle();
    EXPECT_EQ(drawer.addMenu()->popover(), nullptr);

    QTest::mouseClick(drawer.addMenu(), Qt::LeftButton);
    test::settle();
    // The first popover is gone after it closed, so its pointer must not be used again; the new
    // one is fetched from the menu.
    popover = drawer.addMenu()->popover();
    ASSERT_TRUE(popover);
    // The first click unfolds the maker's group, the second adds its unit. The new slot has no
    // curated id, so it counts as an installed unit even though the curated filters include a hall
    // of their own.
    popover->rows()[curatedCount]->click();
    popover->rows()[curatedCount + 1]->click();
    EXPECT_EQ(store->chains()[0].slots.back().descriptor.name, "Hall");
    EXPECT_FALSE(store->chains()[0].slots.back().curatedID);
    test::settle();
    EXPECT_EQ(drawer.addMenu()->popover(), nullptr);
}

// Walks the drawer through its looks and saves a picture of each. Nothing is compared here, so the
// steps matter for getting each state on screen: every gesture is finished before the next begins.
TEST_F(ChainDrawerTest, Pictures) {
    ChainFlowDrawer& drawer = open();
    test::advanceUI(200ms);  // the panel in its place
    test::saveScreenshot(*pane, "chain-drawer-wide");
    drawer.beginDrag(slots[2].id);
    // The picture is taken between entering and dropping, while the drag is still open.
    enter(box(drawer, "B"), QStringLiteral("x"));
    test::saveScreenshot(*pane, "chain-drawer-drag");
    drop(box(drawer, "C"));
    QTest::mouseClick(drawer.addMenu(), Qt::LeftButton);
    test::settle();
    drawer.addMenu()->popover()->hoverRow(CuratedFilters::all()[2].id, true);
    test::settle();
    test::saveScreenshot(*drawer.addMenu()->popover(), "chain-drawer-popover");
    drawer.addMenu()->popover()->close();
    drawer.toggleCollapsed();
    test::settle();
    // 100 ms catches the fold on its way; the 200 ms after the picture take it past its quarter
    // second, so the next toggle starts from a fully folded column.
    test::advanceUI(100ms);
    test::saveScreenshot(*pane, "chain-drawer-folding");
    test::advanceUI(200ms);
    drawer.toggleCollapsed();
    test::settle();
    test::advanceUI(300ms);
    pane->resize(560, 900);
    test::settle();
    test::saveScreenshot(*pane, "chain-drawer-narrow");
}

}  // namespace
}  // namespace fw
