// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <functional>

#include "App/Hotkeys/GlobalHotkeys.hpp"
#include "App/Hotkeys/HotkeyDefaults.hpp"
#include "App/Hotkeys/HotkeyGroup.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/FakeHotkeys.hpp"

namespace fw {
namespace {

using Action = HotkeyAction;
using ::testing::ElementsAre;

// Checks how GlobalHotkeys registers key combinations with the desktop, turns presses into action
// and card callbacks, and stores edits. FakeHotkeys plays the desktop: it keeps the registered
// combinations by number, can refuse some of them, and sends presses by number. A test edits the
// registry or syncs it from the defaults, presses keys, lets virtual time run, and then compares
// the recorded calls or the stored tables. Actions have fixed numbers from 1 to 7, while cards are
// numbered from 100 by their place in the list.
constexpr std::uint32_t kCmd = HotkeyBinding::cmdKey;
constexpr std::uint32_t kShift = HotkeyBinding::shiftKey;
constexpr std::uint32_t kOption = HotkeyBinding::optionKey;
constexpr std::uint32_t kControl = HotkeyBinding::controlKey;

class GlobalHotkeysTest : public ::testing::Test {
protected:
    GlobalHotkeysTest() {
        // Calls are recorded as text, such as "micMute down", so one list shows both the order of
        // actions and whether each was a press or a release.
        registry.onAction = [this](Action action, bool pressed) {
            calls.push_back(std::string(toRaw(action)) + (pressed ? " down" : " up"));
        };
        registry.onCard = [this](const HotkeyCard& card) { cards.push_back(card); };
    }

    // Target and step keep the defaults of HotkeyBinding; only the combination matters to the
    // tests that use this.
    static HotkeyBinding keys(std::uint32_t keyCode, std::uint32_t modifiers) {
        return {.keyCode = keyCode, .modifiers = modifiers};
    }
    // The device is random, so two calls never name the same card, even for the same pair. A test
    // that wants to replace, rename or remove a card has to keep the value.
    static HotkeyCard card(int pair) { return HotkeyCard::pair(UUID::random(), pair); }

    // The registry is built on the desktop, so the desktop has to be declared before it and
    // outlive it.
    test::FakeHotkeys desktop;
    GlobalHotkeys registry{desktop};
    std::vector<std::string> calls;
    std::vector<HotkeyCard> cards;
};

TEST_F(GlobalHotkeysTest, ActionsRegisterInOrderUnderTheirNumbersThenTheCards) {
    registry.setCardBinding(keys(18, kCmd | kOption), card(0), "Kanal 1");
    registry.setCardBinding(keys(19, kCmd | kOption), card(1), "Kanal 2");
    // The list follows the order of the actions, not of their numbers: the push-to-talk and
    // push-to-mute holds, 6 and 7, come straight after micMute, which is 1.
    EXPECT_THAT(desktop.numbers(), ElementsAre(1, 6, 7, 2, 3, 4, 5, 100, 101));
    EXPECT_TRUE(registry.failed().empty());
    EXPECT_EQ(desktop.registered.begin()->second.id, "micMute");
    EXPECT_EQ(desktop.registered.begin()->second.description, "Mikrofone stumm");
    EXPECT_EQ(desktop.handlerInstalls, 1) << "the handler is installed once";

    // Removing the first card moves the other to 100.
    registry.removeCardBinding(registry.cardBindings().front().id);
    // Card numbers are places, not identities: after the removal, 100 stands for what was 101. The
    // id in the next check shows which card it is now.
    EXPECT_THAT(desktop.numbers(), ElementsAre(1, 6, 7, 2, 3, 4, 5, 100));
    EXPECT_EQ(desktop.registered.rbegin()->second.id, "card-" + registry.cardBindings().front().id.uuidString());
}

TEST_F(GlobalHotkeysTest, ReservedAndRefusedCombinationsFailAloneAndTheSwitchTakesEverything) {
    struct Case {
        HotkeyBinding keys;
        bool reserved;
    };
    // A combination is reserved when it has no modifier, or when kCmd is the only one that counts.
    // Adding kShift or kOption makes it free to be asked for, and kControl alone is enough too.
    const Case cases[] = {
        {keys(12, kCmd), true},          // ⌘Q
        {keys(49, kCmd), true},          // ⌘Space
        {keys(46, kCmd | 0x0400), true},  // Caps Lock is no modifier here
        {keys(12, kCmd | kShift), false},  // ⇧⌘Q is asked
        {keys(0, 0), true},              // no modifier at all
        {keys(0, kControl), false},
        {keys(4, kCmd | kOption), false},
    };
    for (const Case& c : cases) EXPECT_EQ(GlobalHotkeys::isReserved(c.keys.keyCode, c.keys.modifiers), c.reserved);

    // Three failures of different kinds meet here: micMute gets a reserved combination, masterMute
    // is refused by the desktop, and the card has no modifier. Numbers 1, 2 and 100 are therefore
    // missing below.
    desktop.takenElsewhere.insert({29, kCmd | kOption});  // ⌥⌘0, master mute's default
    HotkeyBinding quit = defaultBinding(Action::micMute);
    quit.keyCode = 12;
    quit.modifiers = kCmd;
    registry.setBinding(quit, Action::micMute);
    registry.setCardBinding(keys(0, 0), card(0), "ohne Modifikator");
    EXPECT_EQ(registry.failed(), (std::set{Action::micMute, Action::masterMute}));
    EXPECT_EQ(registry.failedCards().size(), 1u);
    EXPECT_THAT(desktop.numbers(), ElementsAre(6, 7, 3, 4, 5)) << "the others are registered all the same";

    UserDefaults::standard().set(GlobalHotkeys::enabledKey, false);
    // Switching off withdraws the registrations and also clears both failure sets, since nothing
    // is being asked for any more.
    registry.syncFromDefaults();
    EXPECT_TRUE(desktop.registered.empty());
    EXPECT_TRUE(registry.failed().empty());
    EXPECT_TRUE(registry.failedCards().empty());
    desktop.press(6);
    VirtualTime::runPending();
    EXPECT_TRUE(calls.empty());
}

TEST_F(GlobalHotkeysTest, AHoldActsOnPressAndReleaseAndAnOtherActionOnPressOnly) {
    registry.syncFromDefaults();
    desktop.press(6);  // push-to-talk
    // Key repeat arrives as further presses without a release; only the first one may start the
    // hold, otherwise "pushToTalk down" would appear twice.
    desktop.press(6);  // repeated while held
    desktop.press(1);  // mic mute
    desktop.press(1, false);
    desktop.press(6, false);
    desktop.press(6, false);  // a second release changes nothing
    VirtualTime::runPending();
    EXPECT_THAT(calls, ElementsAre("pushToTalk down", "micMute down", "pushToTalk up"));
}

TEST_F(GlobalHotkeysTest, ALostReleaseEndsTheHoldAtTheFourthPollThatFindsTheKeyUp) {
    registry.syncFromDefaults();
    desktop.press(7);  // push-to-mute
    VirtualTime::advance(fromSeconds(1.0));
    EXPECT_TRUE(registry.isHeld(Action::pushToMute)) << "a key that stays down is never released";

    // Only the state that the polls look at changes; no release is sent. One poll that finds the
    // key up does not end the hold: after 0.9 s three have done so, and the fourth falls within
    // the next 0.3 s.
    desktop.keysDown.clear();  // the release event is lost
    VirtualTime::advance(fromSeconds(0.9));
    EXPECT_TRUE(registry.isHeld(Action::pushToMute)) << "three polls so far";
    VirtualTime::advance(fromSeconds(0.3));
    EXPECT_FALSE(registry.isHeld(Action::pushToMute));
    EXPECT_THAT(calls, ElementsAre("pushToMute down", "pushToMute up"));

    // Any new registration ends a hold first.
    desktop.press(6);
    VirtualTime::runPending();
    // The release comes from within setStep: no virtual time passes before the check. Registering
    // anew without it would leave push-to-talk held with no key to end it.
    registry.setStep(10, Action::masterUp);
    EXPECT_EQ(calls.back(), "pushToTalk up");
}

TEST_F(GlobalHotkeysTest, CardKeysActOnPressesByTheirIdAndKeepTheirPlaceWhenReplaced) {
    const HotkeyCard first = card(0);
    const HotkeyCard second = card(1);
    registry.setCardBinding(keys(18, kCmd | kOption), first, "Eins");
    registry.setCardBinding(keys(19, kCmd | kOption), second, "Zwei");
    const UUID firstID = registry.cardBindings().front().id;
    // Setting keys for a card that already has some changes the entry in place, so its id and its
    // position, and with them its number 100, stay the same.
    registry.setCardBinding(keys(20, kCmd | kOption), first, "Eins neu");
    ASSERT_EQ(registry.cardBindings().size(), 2u);
    EXPECT_EQ(registry.cardBindings().front().id, firstID);
    EXPECT_EQ(registry.cardBindings().front().keyCode, 20u);

    // 101 is the second place in the list, so the callback gets the second card. The release that
    // follows adds no entry, as cards know no hold.
    desktop.press(101);
    desktop.press(101, false);
    VirtualTime::runPending();
    EXPECT_EQ(cards, std::vector{second});
    EXPECT_FALSE(registry.isHeld(Action::pushToTalk));

    registry.renameCardBinding(first, "Mikro");
    EXPECT_EQ(registry.cardBindings().front().label, "Mikro");
    EXPECT_EQ(HotkeyDefaults::loadCardBindings().front().label, "Mikro");
    registry.removeCardBinding(first);
    EXPECT_EQ(registry.cardBindings().size(), 1u);
}

TEST_F(GlobalHotkeysTest, ConflictsCompareKeysAndModifiersAndAnActionWinsOverACard) {
    const HotkeyBinding mute = defaultBinding(Action::micMute);
    // The two optional arguments name the action and the card being edited, which must not
    // conflict with themselves. Leaving out both the action and the card in the last of these
    // checks therefore finds nothing.
    EXPECT_EQ(registry.conflictLabel(mute, Action::micMute, std::nullopt), std::nullopt);
    EXPECT_EQ(registry.conflictLabel(mute, std::nullopt, std::nullopt), "Mikrofone stumm");

    const HotkeyCard pairCard = card(0);
    registry.setCardBinding(mute, pairCard, "Kanal 1");
    EXPECT_EQ(registry.conflictLabel(mute, std::nullopt, pairCard), "Mikrofone stumm") << "the action wins";
    EXPECT_EQ(registry.conflictLabel(mute, Action::micMute, std::nullopt), "Kanal 1");
    EXPECT_EQ(registry.conflictLabel(mute, Action::micMute, pairCard), std::nullopt);

    HotkeyBinding other = mute;
    other.target = HotkeyTarget::allMicrophones();
    other.stepPercent = 10;
    EXPECT_EQ(registry.conflictLabel(other, Action::micMute, std::nullopt), "Kanal 1") << "target and step play no part";
}

TEST_F(GlobalHotkeysTest, EditsAreStoredWithAllSevenActionsAndTheTablesAreReadOnce) {
    const UUID patch = UUID::random();
    // Two edits of one action add up: the second keeps the target set by the first. Each edit
    // writes the whole table, hence seven entries although only masterUp was touched.
    registry.setTarget(HotkeyTarget::device(patch), Action::masterUp);
    registry.setStep(37, Action::masterUp);
    auto stored = HotkeyDefaults::loadBindings();
    EXPECT_EQ(stored.size(), 7u);
    EXPECT_EQ(stored.at(Action::masterUp).target, HotkeyTarget::device(patch));
    EXPECT_EQ(stored.at(Action::masterUp).stepPercent, 37) << "stored as given";

    registry.resetBinding(Action::masterUp);
    EXPECT_EQ(HotkeyDefaults::loadBindings().at(Action::masterUp), defaultBinding(Action::masterUp));

    // Written behind the registry's back: the tables in memory stay the truth.
    HotkeyDefaults::saveBindings({{Action::micMute, keys(1, kCmd | kOption)}});
    // Reading the stored table again here would give key 1 instead of the default.
    EXPECT_EQ(registry.binding(Action::micMute), defaultBinding(Action::micMute));
}

TEST_F(GlobalHotkeysTest, EveryEditTellsItsChangeOnce) {
    int told = 0;
    // The connection lasts as long as the Subscription is kept, so it has to be held in a
    // variable, unused as it looks.
    const Subscription subscription = registry.changed.connect([&] { ++told; });
    const HotkeyCard one = card(0);
    const struct {
        const char* what;
        std::function<void()> edit;
        int expected;
    } cases[] = {
        {"keys", [&] { registry.setBinding(keys(18, kCmd | kOption), Action::micMute); }, 1},
        {"step", [&] { registry.setStep(10, Action::masterUp); }, 1},
        {"reset", [&] { registry.resetBinding(Action::masterUp); }, 1},
        {"card", [&] { registry.setCardBinding(keys(19, kCmd | kOption), one, "Eins"); }, 1},
        {"card relabelled", [&] { registry.renameCardBinding(one, "Zwei"); }, 1},
        {"card relabelled alike", [&] { registry.renameCardBinding(one, "Zwei"); }, 0},
        {"card removed", [&] { registry.removeCardBinding(one); }, 1},
    };
    for (const auto& c : cases) {
        told = 0;
        c.edit();
        EXPECT_EQ(told, c.expected) << c.what;
    }
}

TEST_F(GlobalHotkeysTest, ARefusalReportedLaterMarksTheBindingFailed) {
    registry.setCardBinding(keys(18, kCmd | kOption), card(0), "Eins");
    int told = 0;
    // Connected after the card has been set, so that only the later refusals are counted: 3 is
    // masterUp, 100 is the card, and 55 belongs to nothing and tells nothing.
    const Subscription subscription = registry.failuresChanged.connect([&] { ++told; });
    desktop.refuseLater(3);
    desktop.refuseLater(100);
    desktop.refuseLater(55);  // no such registration
    VirtualTime::runPending();
    EXPECT_EQ(registry.failed(), std::set{Action::masterUp});
    EXPECT_EQ(registry.failedCards(), std::set{registry.cardBindings().front().id});
    EXPECT_EQ(told, 2);
}

TEST_F(GlobalHotkeysTest, AHandlerThatCannotBeInstalledIsTriedAgainAtTheNextRegistration) {
    desktop.handlerInstallable = false;
    registry.syncFromDefaults();
    EXPECT_EQ(desktop.handlerInstalls, 0);
    desktop.handlerInstallable = true;
    registry.syncFromDefaults();
    // The third sync finds the handler in place and must not install another, so the count stays
    // at 1.
    registry.syncFromDefaults();
    EXPECT_EQ(desktop.handlerInstalls, 1);
}

}  // namespace
}  // namespace fw
