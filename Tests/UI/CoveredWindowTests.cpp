// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QPointer>

#include "App/Meters/MeterDemand.hpp"
#include "App/Support/DevicesStoreFixture.hpp"
#include "UI/GraphWindow/GraphPane.hpp"
#include "UI/Meters/MeterWatch.hpp"
#include "UI/Shell/MainWindowGate.hpp"
#include "UI/Shell/NodeGraphView.hpp"
#include "UI/Sidebar/DeviceListSidebar.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Windows/WindowVisibility.hpp"

// The main window under another program's window that covers it whole, on a virtual X server (ctest's
// UIOnXTests): only the X server tells a cover.

namespace fw {
namespace {

// A window of another program over the whole screen, on a connection of its own.
class CoveringWindow {
public:
    // A null display name makes xcb use the DISPLAY variable. With its own connection this is a
    // separate client to the X server, not another window of the Qt program.
    CoveringWindow() : x_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x_)).data;
        window_ = xcb_generate_id(x_);
        // The values must stand in the order of their mask bits, the back pixel before
        // override-redirect. The 1 keeps a window manager from moving, framing or restacking the
        // window, so it stays over the whole screen.
        const std::uint32_t values[] = {screen->black_pixel, 1};
        xcb_create_window(x_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(x_, window_);
        // xcb buffers its requests; without the flush the window might not appear while the test
        // waits for the cover.
        xcb_flush(x_);
    }
    ~CoveringWindow() {
        xcb_destroy_window(x_, window_);
        xcb_flush(x_);
        xcb_disconnect(x_);
    }

private:
    xcb_connection_t* x_;
    xcb_window_t window_ = 0;
};

class CoveredWindowOnX : public test::DevicesStoreTest {
protected:
    void SetUp() override {
        // The skip returns from SetUp, so no devices are added, and gtest does not run the test
        // body.
        if (!test::onX()) GTEST_SKIP() << "runs on a virtual X server, as ctest's UIOnXTests";
        addDevice(inputDevice("mic"));
        addDevice(outputDevice("spk"));
    }
};

TEST_F(CoveredWindowOnX, AWindowCoveredWholeKeepsItsGraphViewAndWhatTheUserSetInIt) {
    writeDevicesFile(std::vector<PatchConfig>{{.name = "Podcast", .sources = {device("mic")}, .sinks = {device("spk")}},
                                              {.name = "Spiele", .sources = {device("mic")}, .sinks = {device("spk")}}});
    auto devices = makeDevices();
    WindowVisibility& windows = WindowVisibility::shared();
    // The factory holds devices by reference, so devices has to be declared before the gate and
    // thus be destroyed after it.
    MainWindowGate gate(windows, [&devices] { return std::make_unique<NodeGraphView>(*devices); });
    gate.setWindowTitle(QStringLiteral("Ferrowave"));
    gate.resize(1300, 760);
    gate.show();
    ASSERT_TRUE(test::waitOnX([&] { return windows.hasVisibleWindow() && gate.graphView(); }));

    // What the user set: the sidebar dragged wider, the second patch chosen, its microphone in the inspector.
    QPointer<QWidget> shown = gate.graphView();
    // A plain reference into the widget that the QPointer watches. It is valid only as long as
    // that widget lives, so the QPointer is asserted again before the view is used after the
    // cover.
    auto& view = dynamic_cast<NodeGraphView&>(*shown);
    view.setSidebarWidth(333);
    devices->setSelectedID(devices->devices()[1]->id());
    // Lets the view take up the newly chosen patch before its pane is asked for.
    test::settle();
    ASSERT_TRUE(view.pane());
    view.pane()->selectInspector(ElementRef::source("mic"));
    test::settle();
    // The baseline for the end: after uncovering, the same number of meter views must be
    // registered, none lost and none counted twice.
    const int metersShown = MeterWatch::shared().viewCount();

    {
        // The cover lasts as long as this block; its destructor removes the window and so starts
        // the uncovering.
        CoveringWindow cover;
        ASSERT_TRUE(test::waitOnX([&] { return !windows.hasVisibleWindow(); })) << "the X server told no cover";
        // Open and visible are separate: a covered window counts as open but not as visible.
        EXPECT_TRUE(windows.hasOpenWindow());
        EXPECT_TRUE(shown && gate.graphView() == shown.data()) << "covered, the graph view stays";
        EXPECT_FALSE(MeterDemand::shared().isUIWatching()) << "its meters are not watched while covered";
    }
    ASSERT_TRUE(test::waitOnX([&] { return windows.hasVisibleWindow(); })) << "uncovered";
    ASSERT_TRUE(shown) << "the graph view was dropped under the cover";
    EXPECT_EQ(gate.graphView(), shown.data()) << "uncovered, the same graph view shows";
    // First the width that the view remembers, then the one the sidebar is really laid out with.
    EXPECT_EQ(view.sidebarWidth(), 333);
    EXPECT_EQ(view.sidebar().width(), 333);
    EXPECT_EQ(devices->selectedID(), devices->devices()[1]->id());
    ASSERT_TRUE(view.pane());
    // Compares addresses: the pane must still work on the chosen patch's own store, not on an
    // equal copy.
    EXPECT_EQ(&view.pane()->store(), devices->devices()[1].get());
    EXPECT_EQ(view.pane()->inspector().selection, ElementRef::source("mic"));
    EXPECT_EQ(MeterWatch::shared().viewCount(), metersShown);
    EXPECT_TRUE(MeterDemand::shared().isUIWatching());
    test::saveScreenshot(gate, "main-window-uncovered");
}

}  // namespace
}  // namespace fw
