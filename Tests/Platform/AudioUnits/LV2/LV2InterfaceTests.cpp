// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "AudioUnits/LV2/LV2HostedUnit.hpp"
#include "AudioUnits/LV2/LV2Unit.hpp"
#include "AudioUnits/LV2/LV2ViewController.hpp"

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

std::shared_ptr<AudioUnit> make(const std::string& uri, bool outOfProcess) {
    const auto description = LV2PlugIns::componentDescription(uri);
    if (outOfProcess)
        return std::make_shared<LV2HostedUnit>(description, AudioComponentInstantiationOptions::loadOutOfProcess,
                                               plugIn(uri));
    return std::make_shared<LV2Unit>(description, AudioComponentInstantiationOptions::none, plugIn(uri));
}

std::shared_ptr<AUViewController> viewOf(AudioUnit& unit) {
    std::shared_ptr<AUViewController> delivered;
    unit.requestViewController([&](std::shared_ptr<AUViewController> c) { delivered = std::move(c); });
    return delivered;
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

// The fixture's interface on a real X server (the ctest LV2InterfaceTest runs this under Xvfb).
class LV2InterfaceOnX : public ::testing::TestWithParam<bool> {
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

    void click(xcb_window_t window, int x) {
        xcb_button_press_event_t press{};
        press.response_type = XCB_BUTTON_PRESS;
        press.detail = 1;
        press.event = window;
        press.event_x = static_cast<std::int16_t>(x);
        press.event_y = 60;
        press.same_screen = 1;
        xcb_send_event(x_, 0, window, XCB_EVENT_MASK_BUTTON_PRESS, reinterpret_cast<const char*>(&press));
        std::free(xcb_get_input_focus_reply(x_, xcb_get_input_focus(x_), nullptr));  // the server has it
    }

    // The interface draws over a connection of its own: what it sent is seen once the server got to it.
    bool eventually(LV2ViewController& view, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < deadline) view.idle();
        return done();
    }

    static inline xcb_connection_t* x_ = nullptr;
};

TEST_P(LV2InterfaceOnX, ParameterChangesGoBothWaysBetweenTheUnitAndItsOwnInterface) {
    const auto unit = make(gainURI, GetParam());
    ASSERT_TRUE(unit->providesUserInterface());
    const auto view = std::dynamic_pointer_cast<LV2ViewController>(viewOf(*unit));
    ASSERT_TRUE(view);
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

INSTANTIATE_TEST_SUITE_P(InAndOutOfProcess, LV2InterfaceOnX, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OutOfProcess" : "InProcess"; });

}  // namespace
}  // namespace fw
