// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/Hotkeys/GlobalHotkeys.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/FakeHotkeys.hpp"
#include "UI/Hotkeys/DeferredHotkeyBackend.hpp"

namespace fw {
namespace {

using Action = HotkeyAction;
using ::testing::ElementsAre;

// Puts a GlobalHotkeys registry on a DeferredHotkeyBackend and checks what becomes of bindings
// registered before a desktop back end is handed in through settler(). The fixture's settle()
// delivers a FakeHotkeys as that choice, and the tests then read what reached it. Failures and key
// presses are read after VirtualTime::runPending() has run the queued work, and presses end up in
// `calls` through onAction.
class DeferredHotkeyBackendTest : public ::testing::Test {
protected:
    DeferredHotkeyBackendTest() {
        registry.onAction = [this](Action action, bool pressed) {
            calls.push_back(std::string(toRaw(action)) + (pressed ? " down" : " up"));
        };
    }

    /// Settles on a pretend desktop that holds `taken` elsewhere; the desktop stays readable here.
    test::FakeHotkeys& settle(std::optional<Action> taken = std::nullopt) {
        auto desktop = std::make_unique<test::FakeHotkeys>();
        if (taken) desktop->takenElsewhere.insert({registry.binding(*taken).keyCode, registry.binding(*taken).modifiers});
        // Taken before the move: the unique_ptr gives up ownership on the next line, while the
        // object itself stays where it is.
        test::FakeHotkeys& kept = *desktop;
        deferred.settler()(std::move(desktop));
        return kept;
    }

    // Declared before `registry`, which holds on to it, so it is built first and destroyed last.
    DeferredHotkeyBackend deferred;
    GlobalHotkeys registry{deferred};
    std::vector<std::string> calls;
};

TEST_F(DeferredHotkeyBackendTest, RegistrationsMadeBeforeTheChoiceReachTheChosenDesktopAndItsRefusalsFailLater) {
    registry.syncFromDefaults();
    registry.syncFromDefaults();  // a second round before the answer replaces the first
    EXPECT_TRUE(registry.failed().empty()) << "nothing is refused before the desktop is known";

    test::FakeHotkeys& desktop = settle(Action::masterUp);
    // Six of the seven default bindings arrive, each once despite two rounds; number 3 is missing
    // because its keys are taken.
    EXPECT_THAT(desktop.numbers(), ElementsAre(1, 6, 7, 2, 4, 5));
    EXPECT_EQ(desktop.handlerInstalls, 1);
    EXPECT_EQ(desktop.commits, 1);
    VirtualTime::runPending();
    EXPECT_EQ(registry.failed(), std::set{Action::masterUp});

    // From then on everything goes straight to the chosen desktop.
    desktop.press(GlobalHotkeys::number(Action::pushToTalk));
    desktop.press(GlobalHotkeys::number(Action::pushToTalk), false);
    VirtualTime::runPending();
    EXPECT_EQ(calls, (std::vector<std::string>{"pushToTalk down", "pushToTalk up"}));
    registry.syncFromDefaults();
    EXPECT_THAT(desktop.numbers(), ElementsAre(1, 6, 7, 2, 4, 5));
    EXPECT_EQ(registry.failed(), std::set{Action::masterUp});
    EXPECT_EQ(desktop.handlerInstalls, 1);
    EXPECT_EQ(deferred.chosen(), &desktop);
}

TEST_F(DeferredHotkeyBackendTest, AChoiceBeforeAnyRegistrationOrAfterTheBackendWentIsHarmless) {
    test::FakeHotkeys& desktop = settle();
    EXPECT_TRUE(desktop.registered.empty());
    EXPECT_EQ(desktop.commits, 0) << "no round was asked for yet";
    registry.syncFromDefaults();
    EXPECT_EQ(desktop.numbers().size(), 7u);
    // A second answer does not replace the first.
    deferred.settler()(std::make_unique<test::FakeHotkeys>());
    EXPECT_EQ(deferred.chosen(), &desktop);

    DeferredHotkeyBackend::Settle late;
    {
        DeferredHotkeyBackend gone;
        late = gone.settler();
    }
    // The back end that made this callback is already destroyed, so the test passes if the call
    // simply returns.
    late(std::make_unique<test::FakeHotkeys>());
}

}  // namespace
}  // namespace fw
