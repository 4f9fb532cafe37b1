// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "App/Hotkeys/GlobalHotkeys.hpp"
#include "App/Support/DevicesStoreFixture.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Hotkeys/X11Hotkeys.hpp"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

// The X server's key grabs end to end: keys typed on a virtual X server with xdotool act on a running
// patch on the simulated hardware. Runs only under the ctest entry that starts the server
// (FW_X11_HOTKEYS_TEST), never on a desktop of its own.

namespace fw {
namespace {

using namespace std::chrono_literals;
using Action = HotkeyAction;

class X11HotkeysTest : public test::DevicesStoreTest {
protected:
    void SetUp() override {
        if (!std::getenv("FW_X11_HOTKEYS_TEST") || !std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs the virtual X server of its ctest entry";
        x11 = X11Hotkeys::connect();
        ASSERT_TRUE(x11);
        registry = std::make_unique<GlobalHotkeys>(*x11);

        addDevice(inputDevice("mic1"));
        addDevice(outputDevice("spk"));
        hardware.setDefaultOutputDevice("spk");
        hardware.setInputSignal("mic1", SimulatedSignal::sine(1000, 0.5f));
        PatchConfig podcast{.name = "Podcast", .sources = {device("mic1")}, .sinks = {device("spk")}};
        podcast.running = true;
        writeDevicesFile({podcast});
        store = std::make_unique<DevicesStore>(
            DevicesStoreServices{services(), ducking, *registry, ControlServers::none(), hardwareDSP, lifecycle});
        store->requestMicAndRefreshAll();
        VirtualTime::advance(2s);
        ASSERT_TRUE(patch().isRunning());
    }

    void TearDown() override {
        store.reset();
        registry.reset();
    }

    GraphStore& patch() const { return *store->devices().front(); }
    bool micMuted() const { return patch().sources().front().muted; }

    /// Types on the virtual X server, as a person would.
    static void xdotool(const std::string& arguments) {
        ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
    }

    /// The server answers in real time: the main queue runs (on virtual time) until `done` holds, within a
    /// bound that leaves a busy machine room and only ends a test that would never pass.
    static bool eventually(const std::function<bool()>& done) {
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < giveUp) {
            VirtualTime::runPending();
            if (done()) return true;
            std::this_thread::sleep_for(10ms);
        }
        VirtualTime::runPending();
        return done();
    }

    /// What the speaker plays once the change has come through the engine.
    float heard() {
        VirtualTime::advance(300ms);
        return level("spk", 0);
    }

    std::unique_ptr<X11Hotkeys> x11;
    std::unique_ptr<GlobalHotkeys> registry;
    std::unique_ptr<DevicesStore> store;
};

TEST_F(X11HotkeysTest, TheDefaultKeysActOnTheRunningPatch) {
    EXPECT_TRUE(registry->failed().empty());
    EXPECT_NEAR(heard(), kSineRMS, 0.05f);

    xdotool("key ctrl+alt+m");
    ASSERT_TRUE(eventually([&] { return micMuted(); }));
    EXPECT_LT(heard(), 1e-4f);

    // Push-to-talk opens the microphone while Space is down, also after Ctrl and Alt came up first.
    xdotool("keydown ctrl+alt+space");
    ASSERT_TRUE(eventually([&] { return !micMuted(); }));
    EXPECT_NEAR(heard(), kSineRMS, 0.05f);
    xdotool("keyup ctrl alt");
    VirtualTime::advance(1500ms);  // the watchdog finds Space still down
    EXPECT_FALSE(micMuted());
    xdotool("keyup space");
    ASSERT_TRUE(eventually([&] { return micMuted(); }));
    EXPECT_LT(heard(), 1e-4f);

    // Num Lock on: the combination still counts.
    xdotool("key Num_Lock");
    xdotool("key ctrl+alt+m");
    ASSERT_TRUE(eventually([&] { return !micMuted(); }));
    xdotool("key Num_Lock");

    xdotool("key ctrl+alt+Down");
    ASSERT_TRUE(eventually([&] { return patch().outputGain() < 1.0f; }));
    EXPECT_NEAR(patch().outputGain(), 0.857375f, 1e-6f);
    EXPECT_NEAR(heard(), kSineRMS * 0.857375f, 0.03f);

    xdotool("key ctrl+alt+Return");
    ASSERT_TRUE(eventually([&] { return !patch().isRunning(); }));
}

TEST_F(X11HotkeysTest, ACombinationAnotherProgramHoldsFailsAlone) {
    // Another program takes ⌥⌘0 while ours are switched off; then ours come back.
    UserDefaults::standard().set(GlobalHotkeys::enabledKey, false);
    registry->syncFromDefaults();
    auto other = X11Hotkeys::connect();
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->registerHotkey({29, HotkeyBinding::cmdKey | HotkeyBinding::optionKey, 1}));
    UserDefaults::standard().set(GlobalHotkeys::enabledKey, true);
    registry->syncFromDefaults();
    EXPECT_EQ(registry->failed(), std::set{Action::masterMute});

    xdotool("key ctrl+alt+m");
    EXPECT_TRUE(eventually([&] { return micMuted(); })) << "the other combinations work";
    other.reset();
    registry->syncFromDefaults();
    EXPECT_TRUE(registry->failed().empty()) << "free again";
}

TEST_F(X11HotkeysTest, TheRecorderLearnsAKeyFromTheServersKeymap) {
    // The keys of "m" and "1" on this server's keymap, as the recorder's key events carry them.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    const auto keyOf = [&](xcb_keysym_t keysym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const std::uint32_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    };
    const std::uint32_t m = keyOf('m');
    const std::uint32_t one = keyOf('1');
    xcb_key_symbols_free(symbols);
    xcb_disconnect(connection);
    ASSERT_NE(m, 0u);
    EXPECT_EQ(x11->keyCodeOfScanCode(m), 46u);
    EXPECT_EQ(x11->keyCodeOfScanCode(one), 18u) << "the unshifted symbol, whatever Shift would type";
}

}  // namespace
}  // namespace fw
