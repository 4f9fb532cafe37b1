// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <functional>
#include <string>

#include "App/Support/DevicesStoreFixture.hpp"
#include "UI/GraphWindow/GraphTitleBar.hpp"
#include "UI/MenuBar/AirPlayReceivers.hpp"
#include "UI/MenuBar/MenuBarEndpointRow.hpp"
#include "UI/MenuBar/MenuBarGroupRow.hpp"
#include "UI/MenuBar/MenuBarPanel.hpp"
#include "UI/MenuBar/MenuBarPatchRow.hpp"
#include "UI/MenuBar/PanelButton.hpp"
#include "UI/Windows/MenuBarPresence.hpp"
#include "UI/Shell/NodeGraphView.hpp"
#include "UI/Sidebar/DeviceListSidebar.hpp"
#include "UI/Sidebar/DeviceRow.hpp"
#include "UI/Support/UITest.hpp"

// What one change of a patch costs the views outside the graph: the graph window's sidebar and title
// bar and the open menu-bar panel with its rows unfolded, counted in the redraws each one makes.

namespace fw {
namespace {

using namespace std::chrono_literals;

// Never reports a receiver, so nothing from outside the test can add rows to the panel or cause
// redraws while they are counted.
class NoReceivers final : public AirPlayReceivers {
public:
    void start() override {}
    std::vector<Receiver> receivers() const override { return {}; }
};

// Builds two patches with the same devices and shows them in the graph window's view and the open
// panel together. Because the patches share their devices, a redraw in the wrong patch shows up
// under that patch's own key.
class ChangeCostTest : public test::DevicesStoreTest {
protected:
    ChangeCostTest() {
        addDevice(inputDevice("mic"));
        addDevice(inputDevice("usb"));
        addDevice(outputDevice("spk"));
        addDevice(outputDevice("phones"));
        // The file is written before the store is made, so the patches are loaded from it like
        // saved ones.
        writeDevicesFile({patch("Eins"), patch("Zwei")});
        devices = makeDevices();
        view = std::make_unique<NodeGraphView>(NodeGraphView::Services{*devices, [] {}, {}, {}});
        view->resize(1400, 820);
        view->show();
        panel = std::make_unique<MenuBarPanel>([this]() -> DevicesStore& { return *devices; }, presence, receivers,
                                               MenuBarPanel::Actions{.afterPanelHides = [](auto task) { task(); }});
        presence.setOpen(true);
        panel->show();
        // The rows are unfolded so that their endpoint and group rows exist and are counted. The
        // second of UI time afterwards lets the opening run its course before a test takes its
        // first counts.
        for (MenuBarPatchRow* row : panel->patchRows()) row->chevron().click();
        test::settle();
        test::advanceUI(1s);
    }

    // Both outputs are members of one link group, so a test can change a member's level and the
    // group's level separately and see which row answers.
    static PatchConfig patch(const char* name) {
        PatchConfig config{.name = name, .sources = {device("mic"), device("usb")}, .sinks = {device("spk"), device("phones")}};
        config.linkGroups = {LinkGroup{.name = "Paar", .kind = LinkGroup::Kind::sink, .memberUIDs = {"spk", "phones"}}};
        return config;
    }

    GraphStore& store(std::size_t i) { return *devices->devices().at(i); }

    /// Every redraw counter of the views, by a name that tells whose it is.
    std::map<std::string, int> counts() const {
        std::map<std::string, int> out{{"panel header", panel->headerRefreshCount()},
                                       {"title bar", view->titleBar().refreshCount()}};
        for (std::size_t i = 0; i < panel->patchRows().size(); ++i) {
            const MenuBarPatchRow& row = *panel->patchRows()[i];
            const std::string patch = "patch " + std::to_string(i);
            out[patch + " header"] = row.headerRefreshCount();
            out[patch + " layout"] = row.layoutCount();
            // The counters of a patch's groups are added up under one key. Endpoint rows have a
            // key each, made from role and uid, such as "patch 0 source mic".
            for (const MenuBarGroupRow* group : row.groupRows()) out[patch + " group"] += group->refreshCount();
            for (const MenuBarEndpointRow* e : row.endpointRows())
                out[patch + (e->role() == MenuBarRules::Role::source ? " source " : " output ") + e->uid()] =
                    e->refreshCount();
        }
        for (std::size_t i = 0; i < view->sidebar().rows().size(); ++i)
            out["sidebar row " + std::to_string(i)] = view->sidebar().rows()[i]->refreshCount();
        return out;
    }

    /// The counters that moved since `before`, by how much.
    std::map<std::string, int> moved(const std::map<std::string, int>& before) const {
        // A counter that was not there before counts from zero, so a new row appears with its full
        // count. Counters that have vanished are not reported.
        std::map<std::string, int> out;
        for (const auto& [name, now] : counts())
            if (const auto was = before.find(name); was == before.end() || was->second != now) out[name] = now - (was == before.end() ? 0 : was->second);
        return out;
    }

    // The panel is given the presence and the receivers, and the views are given the store.
    // Members are destroyed in reverse order, so the views go before what they use.
    MenuBarPresence presence;
    NoReceivers receivers;
    std::unique_ptr<DevicesStore> devices;
    std::unique_ptr<NodeGraphView> view;
    std::unique_ptr<MenuBarPanel> panel;
};

TEST_F(ChangeCostTest, AFaderDragRedrawsOnlyTheRowOfTheSourceItMoves) {
    ASSERT_EQ(panel->patchRows().size(), 2u);
    ASSERT_EQ(panel->patchRows()[0]->groupRows().size(), 1u) << "the outputs' group is shown";
    const auto before = counts();
    for (const float gain : {0.5f, 0.55f, 0.6f}) {
        // Settling after each of the three steps keeps their redraws from merging, which gives the
        // count of 3 below.
        store(0).setSourceGain("mic", gain);
        test::settle();
    }
    // The whole map is compared, so the test also fails if a header, the sidebar, an output or the
    // other patch redraws along with the source.
    EXPECT_EQ(moved(before), (std::map<std::string, int>{{"patch 0 source mic", 3}}));

    const auto beforeOutput = counts();
    store(1).setSinkMixGain("phones", 0.5f);
    // The group's level is its own: changing it redraws the group's row and neither of its
    // members. Both changes share one settle, yet they touch different rows, so each is counted
    // once.
    store(1).setLinkGroupGain(store(1).linkGroups().front().id, 0.5f);
    test::settle();
    EXPECT_EQ(moved(beforeOutput), (std::map<std::string, int>{{"patch 1 output phones", 1}, {"patch 1 group", 1}}));
}

TEST_F(ChangeCostTest, AMasterFaderStepRedrawsTheSidebarRowsValueNotTheWholeRow) {
    // How much of the row is drawn again: its background, frame and icon show only the patch's state,
    // colour and icon, so a gain step draws the row's background only under the parts that changed.
    struct Paints : QObject {
        QWidget* row = nullptr;
        QRegion painted;
        bool eventFilter(QObject* watched, QEvent* event) override {
            // A change may arrive as several paint events, so their regions are joined. Returning
            // false lets the row go on to paint itself as usual.
            if (watched == row && event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } paints;
    DeviceRow& row = *view->sidebar().rows()[0];
    paints.row = &row;
    row.installEventFilter(&paints);
    const QRegion whole(row.rect());
    // The region is cleared before the change and read after the events are handled, so it holds
    // just what this one change caused.
    const auto step = [&](const std::function<void()>& change) {
        paints.painted = {};
        change();
        test::settle();
        return paints.painted;
    };
    const QRegion gainStep = step([&] { store(0).setOutputGain(0.5f); });
    EXPECT_FALSE(gainStep.isEmpty()) << "the value and the meter are drawn again";
    EXPECT_NE(gainStep, whole);
    // The new colour has to differ from the present one, because setting the same colour again
    // would be no change to draw.
    const std::string other = store(0).colorKey() == "pink" ? "lime" : "pink";
    EXPECT_EQ(step([&] { store(0).setColorKey(other); }), whole) << "the run strip takes the new colour";
}

TEST_F(ChangeCostTest, WhatTheHeadersShowRedrawsThemAndTheListChangesKeepTheOtherRows) {
    auto before = counts();
    store(1).setName("Zwei neu");
    test::settle();
    // The name appears in two places here, the patch's header in the panel and its sidebar row.
    // Endpoint rows and the other patch stay as they are.
    EXPECT_EQ(moved(before), (std::map<std::string, int>{{"patch 1 header", 1}, {"sidebar row 1", 1}}));

    before = counts();
    store(0).setSourceMuted("usb", true);
    test::settle();
    EXPECT_EQ(moved(before), (std::map<std::string, int>{{"patch 0 source usb", 1}})) << "not every microphone is muted";
    // With this and the next two lines all four microphones are muted, two in each patch. The
    // panel's header changes at the last of them, and the counts from before the first mute show a
    // single redraw over the whole sequence.
    store(0).setSourceMuted("mic", true);
    store(1).setSourceMuted("mic", true);
    store(1).setSourceMuted("usb", true);
    test::settle();
    EXPECT_EQ(panel->muteButton()->look().symbol, "mic.slash.fill");
    // Indexing the map gives 0 for a counter that did not move, so a missing redraw fails as 0
    // against 1.
    EXPECT_EQ(moved(before)["panel header"], 1) << "once, when every microphone is muted";

    // A patch added, moved and removed takes its own row along; the others stay the widgets they were.
    const std::vector<MenuBarPatchRow*> rows = panel->patchRows();
    devices->addDevice();
    test::settle();
    ASSERT_EQ(panel->patchRows().size(), 3u);
    EXPECT_EQ(panel->patchRows()[0], rows[0]);
    EXPECT_EQ(panel->patchRows()[1], rows[1]);
    EXPECT_EQ(&panel->patchRows()[2]->store(), &store(2));
    // The new patch moves in front of the first, which shifts the two old rows down by one:
    // rows[0] is now at index 1 and rows[1] at index 2.
    devices->moveDevice(store(2).id(), store(0).id());
    test::settle();
    EXPECT_EQ(panel->patchRows()[1], rows[0]);
    EXPECT_EQ(panel->patchRows()[2], rows[1]);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(&panel->patchRows()[i]->store(), &store(i));
    EXPECT_LT(panel->patchRows()[0]->y(), rows[0]->y()) << "laid out in the new order";
    // Index 1 now holds the patch that was first to begin with, so its row goes away. From here
    // rows[0] must not be followed, and rows[1] moves up to index 1.
    devices->remove(store(1).id());
    test::settle();
    ASSERT_EQ(panel->patchRows().size(), 2u);
    EXPECT_EQ(panel->patchRows()[1], rows[1]);
    EXPECT_EQ(panel->patchRows()[1]->layoutCount(), 1) << "its unfolded list was laid out once, when made";

    // The title bar counts the running patches.
    before = counts();
    // Index 1 is the former second patch, the one that survived the move and the removal.
    store(1).toggleRun();
    test::advanceUI(500ms);
    EXPECT_EQ(view->titleBar().statusText(), QStringLiteral("1 Gerät läuft"));
    // Starting may pass through more than one state within the half second, so the count has a
    // lower bound and no exact value.
    EXPECT_GE(moved(before)["title bar"], 1);
}

}  // namespace
}  // namespace fw
