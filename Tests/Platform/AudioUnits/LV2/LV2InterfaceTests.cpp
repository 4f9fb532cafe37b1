// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>

#include "AudioUnits/LV2/LV2HostedUnit.hpp"
#include "AudioUnits/LV2/LV2Unit.hpp"
#include "AudioUnits/LV2/LV2ViewController.hpp"
#include "Foundation/VirtualTime.hpp"

namespace fw {
namespace {

const bool environmentSet = [] {
    return setenv("LV2_PATH", FW_TEST_LV2_PATH, 1) == 0 && setenv("FERROWAVE_LV2_HOST", FW_TEST_LV2_HOST, 1) == 0;
}();

constexpr const char* gainURI = "urn:ferrowave:test:gain";
constexpr const char* monoURI = "urn:ferrowave:test:monogain";

std::shared_ptr<const LV2PlugInInfo> plugIn(const std::string& uri) {
    for (auto& info : LV2PlugIns::scan())
        if (info.uri == uri) return std::make_shared<LV2PlugInInfo>(std::move(info));
    return nullptr;
}

std::shared_ptr<AudioUnit> make(const std::string& uri, bool outOfProcess,
                                std::shared_ptr<const LV2PlugInInfo> info = nullptr) {
    const auto description = LV2PlugIns::componentDescription(uri);
    if (!info) info = plugIn(uri);
    if (outOfProcess)
        return std::make_shared<LV2HostedUnit>(description, AudioComponentInstantiationOptions::loadOutOfProcess, info);
    return std::make_shared<LV2Unit>(description, AudioComponentInstantiationOptions::none, info);
}

// The gain plug-in with the fixture's interface that opens a window of its own; discovery prefers its X11 one.
std::shared_ptr<const LV2PlugInInfo> gainWithExternalInterface() {
    auto info = std::make_shared<LV2PlugInInfo>(*plugIn(gainURI));
    info->ownInterface->uri = std::string(gainURI) + "#external";
    info->ownInterface->external = true;
    return info;
}

std::shared_ptr<LV2ViewController> viewOf(AudioUnit& unit) {
    std::shared_ptr<AUViewController> delivered;
    unit.requestViewController([&](std::shared_ptr<AUViewController> c) { delivered = std::move(c); });
    return std::dynamic_pointer_cast<LV2ViewController>(delivered);
}

TEST(LV2Interface, APlugInWhoseInterfaceIsOfAnotherToolkitGetsTheGenericSliders) {
    const auto mono = plugIn(monoURI);
    ASSERT_TRUE(mono);
    EXPECT_FALSE(mono->hasUserInterface);
    const auto unit = make(monoURI, false);
    EXPECT_FALSE(unit->providesUserInterface());
    EXPECT_EQ(viewOf(*unit), nullptr);
    EXPECT_EQ(unit->parameterTree()->allParameters().size(), 1u);
}

// The fixture's interfaces on a real X server (the ctest LV2InterfaceTest runs this under Xvfb).
template <typename Base>
class OnX : public Base {
protected:
    // One connection for the process: a server whose last client leaves resets and refuses the next for a while.
    static void SetUpTestSuite() {
        if (!x_ && std::getenv("FW_LV2_UI_TEST")) x_ = xcb_connect(nullptr, nullptr);
    }
    void SetUp() override {
        if (!std::getenv("FW_LV2_UI_TEST")) GTEST_SKIP() << "runs under Xvfb as the ctest LV2InterfaceTest";
        ASSERT_FALSE(xcb_connection_has_error(x_));
    }

    // The interface's own window inside ours.
    xcb_window_t interfaceWindow(const AUViewController& view) {
        auto* tree = xcb_query_tree_reply(x_, xcb_query_tree(x_, static_cast<xcb_window_t>(view.nativeWindow())), nullptr);
        xcb_window_t child = 0;
        if (tree && xcb_query_tree_children_length(tree) > 0) child = xcb_query_tree_children(tree)[0];
        std::free(tree);
        return child;
    }

    std::string nameOf(xcb_window_t window) {
        auto* reply = xcb_get_property_reply(
            x_, xcb_get_property(x_, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64), nullptr);
        std::string name;
        if (reply) name.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                               static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return name;
    }

    // A top-level window whose name starts with `prefix`, mapped or not.
    xcb_window_t topLevelNamed(const std::string& prefix) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x_)).data->root;
        auto* tree = xcb_query_tree_reply(x_, xcb_query_tree(x_, root), nullptr);
        xcb_window_t found = 0;
        for (int i = 0; tree && i < xcb_query_tree_children_length(tree) && !found; ++i)
            if (nameOf(xcb_query_tree_children(tree)[i]).starts_with(prefix)) found = xcb_query_tree_children(tree)[i];
        std::free(tree);
        return found;
    }

    bool isMapped(xcb_window_t window) {
        auto* reply = xcb_get_window_attributes_reply(x_, xcb_get_window_attributes(x_, window), nullptr);
        const bool mapped = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return mapped;
    }

    // 0 × 0 for a window that is gone.
    AUViewController::Size sizeOf(xcb_window_t window) {
        auto* reply = xcb_get_geometry_reply(x_, xcb_get_geometry(x_, window), nullptr);
        const AUViewController::Size size = reply ? AUViewController::Size{double(reply->width), double(reply->height)}
                                                  : AUViewController::Size{};
        std::free(reply);
        return size;
    }

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(x_, xcb_intern_atom(x_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                            nullptr);
        const xcb_atom_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    }

    // What a window manager sends when the user closes a window.
    void closeByWindowManager(xcb_window_t window) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        xcb_send_event(x_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        std::free(xcb_get_input_focus_reply(x_, xcb_get_input_focus(x_), nullptr));
    }

    void click(xcb_window_t window, int x, std::uint8_t button = 1) {
        xcb_button_press_event_t press{};
        press.response_type = XCB_BUTTON_PRESS;
        press.detail = button;
        press.event = window;
        press.event_x = static_cast<std::int16_t>(x);
        press.event_y = 60;
        press.same_screen = 1;
        xcb_send_event(x_, 0, window, XCB_EVENT_MASK_BUTTON_PRESS, reinterpret_cast<const char*>(&press));
        std::free(xcb_get_input_focus_reply(x_, xcb_get_input_focus(x_), nullptr));  // the server has it
    }

    // The interface draws over a connection of its own: what it sent is seen once the server got to it.
    // What the controller announces arrives through the main queue.
    bool eventually(LV2ViewController& view, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            view.idle();
            VirtualTime::runPending();
        }
        return done();
    }

    static inline xcb_connection_t* x_ = nullptr;
};

using LV2InterfaceOnX = OnX<::testing::TestWithParam<bool>>;
using LV2InterfaceOnXInProcess = OnX<::testing::Test>;

TEST_P(LV2InterfaceOnX, ParameterChangesGoBothWaysBetweenTheUnitAndItsOwnInterface) {
    const auto unit = make(gainURI, GetParam());
    ASSERT_TRUE(unit->providesUserInterface());
    const auto view = viewOf(*unit);
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->showsOwnWindow());
    EXPECT_NE(view->nativeWindow(), 0u);
    EXPECT_EQ(view->viewFrameSize(), (AUViewController::Size{320, 120}));  // as the interface asked
    xcb_window_t own = 0;
    ASSERT_TRUE(eventually(*view, [&] { return (own = interfaceWindow(*view)) != 0; }));
    AUParameter& gain = *unit->parameterTree()->parameterWithAddress(0);
    EXPECT_TRUE(eventually(*view, [&] { return nameOf(own) == "gain=0.0"; }));  // told the values when it started

    // Automation, the sliders: the interface hears the new value on its next tick.
    gain.setValue(-6);
    EXPECT_TRUE(eventually(*view, [&] { return nameOf(own) == "gain=-6.0"; })) << nameOf(own);

    // A preset reaches it the same way ("quiet" sets −20 dB).
    const auto presets = unit->factoryPresets();
    const auto quiet = std::find_if(presets.begin(), presets.end(), [](const auto& p) { return p.name == "Leise"; });
    ASSERT_NE(quiet, presets.end());
    unit->setCurrentPreset(*quiet);
    EXPECT_TRUE(eventually(*view, [&] { return nameOf(own) == "gain=-20.0"; })) << nameOf(own);

    // A click at a quarter of its width sets −42 dB in the unit.
    click(own, 80);
    EXPECT_TRUE(eventually(*view, [&] { return gain.value() == -42.0f && nameOf(own) == "gain=-42.0"; }))
        << gain.value() << " " << nameOf(own);
}

TEST_P(LV2InterfaceOnX, AnInterfaceWithAWindowOfItsOwnFollowsTheUnitAndOnceClosedIsGoneForGood) {
    const auto unit = make(gainURI, GetParam(), gainWithExternalInterface());
    auto view = viewOf(*unit);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->showsOwnWindow());
    EXPECT_EQ(view->nativeWindow(), 0u);
    AUParameter& gain = *unit->parameterTree()->parameterWithAddress(0);
    gain.setValue(-6);
    view->show();
    xcb_window_t own = 0;
    ASSERT_TRUE(eventually(*view, [&] { return (own = topLevelNamed("gain=")) != 0 && isMapped(own); }));
    EXPECT_TRUE(eventually(*view, [&] { return nameOf(own) == "gain=-6.0"; })) << nameOf(own);
    click(own, 80);
    EXPECT_TRUE(eventually(*view, [&] { return gain.value() == -42.0f; })) << gain.value();
    view->hide();
    EXPECT_TRUE(eventually(*view, [&] { return !isMapped(own); }));
    view->show();

    // The user closes its window: the controller says so once, and the interface is cleaned up.
    int closed = 0;
    const Subscription hearing = view->closed().connect([&] { ++closed; });
    closeByWindowManager(own);
    EXPECT_TRUE(eventually(*view, [&] { return closed == 1 && sizeOf(own).width == 0; }));
    EXPECT_TRUE(view->isClosed());
    view->show();  // a closed interface is not brought back
    view->idle();
    VirtualTime::runPending();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(topLevelNamed("gain="), 0u);

    // Shown again, it is a new one, told the current values.
    view = viewOf(*unit);
    ASSERT_TRUE(view);
    view->show();
    EXPECT_TRUE(eventually(*view, [&] { return (own = topLevelNamed("gain=-42.0")) != 0 && isMapped(own); }));
}

TEST_F(LV2InterfaceOnXInProcess, AnEmbeddedInterfacesLaterResizeReachesOurWindowAndItsCloseEndsIt) {
    const auto unit = make(gainURI, false);
    const auto view = viewOf(*unit);
    ASSERT_TRUE(view);
    std::vector<AUViewController::Size> sizes;
    int closed = 0;
    const Subscription resizing = view->resized().connect([&](AUViewController::Size size) { sizes.push_back(size); });
    const Subscription closing = view->closed().connect([&] { ++closed; });
    xcb_window_t own = 0;
    ASSERT_TRUE(eventually(*view, [&] { return (own = interfaceWindow(*view)) != 0; }));
    const auto ours = static_cast<xcb_window_t>(view->nativeWindow());

    click(own, 10, 3);  // asks for 320 × 200
    ASSERT_TRUE(eventually(*view, [&] { return !sizes.empty(); }));
    const AUViewController::Size taller{320, 200};
    EXPECT_EQ(sizes, std::vector{taller});
    EXPECT_EQ(view->viewFrameSize(), taller);
    EXPECT_EQ(view->preferredContentSize(), taller);
    // Our window is resized on the interface's own connection: the server shows it here once it has made it.
    EXPECT_TRUE(eventually(*view, [&] { return sizeOf(ours) == taller; }));

    click(own, 10, 2);  // closes itself
    EXPECT_TRUE(eventually(*view, [&] { return closed == 1; }));
    EXPECT_TRUE(view->isClosed());
    EXPECT_EQ(view->nativeWindow(), 0u);
    EXPECT_EQ(sizeOf(ours).width, 0);  // our window went with it
}

TEST_F(LV2InterfaceOnXInProcess, AnEmbeddedInterfaceFollowsWhenTheEmbeddingResizesOurWindow) {
    const auto unit = make(gainURI, false);
    const auto view = viewOf(*unit);
    ASSERT_TRUE(view);
    xcb_window_t own = 0;
    ASSERT_TRUE(eventually(*view, [&] { return (own = interfaceWindow(*view)) != 0; }));
    std::vector<AUViewController::Size> sizes;
    const Subscription resizing = view->resized().connect([&](AUViewController::Size size) { sizes.push_back(size); });

    // What the editor window does to our window when the user makes it wider.
    const std::uint32_t wider[] = {480, 150};
    xcb_configure_window(x_, static_cast<xcb_window_t>(view->nativeWindow()),
                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, wider);
    xcb_flush(x_);
    const AUViewController::Size size{480, 150};
    EXPECT_TRUE(eventually(*view, [&] { return sizeOf(own) == size; }));
    EXPECT_EQ(view->viewFrameSize(), size);
    EXPECT_TRUE(sizes.empty()) << "the embedding's own resize is not announced back to it";
}

// An idle tick asks the server nothing it has to answer: it returns while another client holds the server.
TEST_F(LV2InterfaceOnXInProcess, AnIdleTickWaitsForNoAnswerOfTheServer) {
    const auto unit = make(gainURI, false);
    const auto view = viewOf(*unit);
    ASSERT_TRUE(view);
    ASSERT_TRUE(eventually(*view, [&] { return interfaceWindow(*view) != 0; }));
    xcb_grab_server(x_);
    std::free(xcb_get_input_focus_reply(x_, xcb_get_input_focus(x_), nullptr));  // the grab holds from here
    auto ticks = std::async(std::launch::async, [&] {
        for (int i = 0; i < 3; ++i) view->idle();
    });
    const bool returned = ticks.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    xcb_ungrab_server(x_);
    xcb_flush(x_);
    ticks.wait();
    EXPECT_TRUE(returned) << "an idle tick waited for the server";
}

INSTANTIATE_TEST_SUITE_P(InAndOutOfProcess, LV2InterfaceOnX, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OutOfProcess" : "InProcess"; });

}  // namespace
}  // namespace fw
