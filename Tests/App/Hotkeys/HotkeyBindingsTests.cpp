// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <unordered_set>

#include "App/Hotkeys/HotkeyDefaults.hpp"
#include "App/Hotkeys/HotkeyGroup.hpp"
#include "Foundation/KeyboardLayout.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Support/JsonTesting.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;

// Checks the hotkey vocabulary, its JSON form and the way bindings are stored. The first group
// compares titles, key names and defaults, the second turns targets, cards and bindings into JSON
// and back, and the third puts raw JSON into the user defaults and looks at what HotkeyDefaults
// makes of it. Expected JSON is compared as text in many places, so the order of keys and the
// spelling of UUIDs count as well as the values. The two UUIDs are fixed to keep that text
// predictable.
const UUID kPatch = *UUID::fromString("6F2B8C1E-3D4A-4B5C-9E8F-0A1B2C3D4E5F");
const UUID kChain = *UUID::fromString("11111111-2222-4333-8444-555555555555");
constexpr std::uint32_t kOptionCmd = HotkeyBinding::optionKey | HotkeyBinding::cmdKey;

// Stores the text as data rather than as a string, because loading bindings accepts only data. The
// text is not checked, so a test can also store something that is no JSON.
void storeData(std::string_view key, std::string_view json) {
    UserDefaults::standard().set(key, PlistValue(PlistData(json.begin(), json.end())));
}

// Gives a null Json when no data is stored under the key; text that is no JSON would fail in
// parse.
Json storedJson(std::string_view key) {
    const auto data = UserDefaults::standard().dataValue(key);
    return data ? Json::parse(data->begin(), data->end()) : Json();
}

class HotkeyVocabulary : public ::testing::Test {
protected:
    // Translation table and keyboard layout are shared by the whole process. Emptying both brings
    // back the German texts and the built-in key names for the test that follows.
    void TearDown() override {
        Localization::setTable({});
        KeyboardLayout::setCurrent({});
    }
};

TEST_F(HotkeyVocabulary, TheSevenActionsWithTheirTitlesKindsAndDefaultBindings) {
    const struct {
        HotkeyAction action;
        const char* raw;
        const char* title;
        bool isHold;
        bool hasStep;
        const char* shown;
        HotkeyTarget target;
    } cases[] = {
        {HotkeyAction::micMute, "micMute", "Mikrofone stumm", false, false, "Strg+Alt+M",
         HotkeyTarget::allMicrophones()},
        {HotkeyAction::pushToTalk, "pushToTalk", "Push-to-Talk (halten)", true, false, "Strg+Alt+Leertaste",
         HotkeyTarget::allMicrophones()},
        {HotkeyAction::pushToMute, "pushToMute", "Push-to-Mute (halten)", true, false, "Strg+Alt+.",
         HotkeyTarget::allMicrophones()},
        {HotkeyAction::masterMute, "masterMute", "Master stumm", false, false, "Strg+Alt+0",
         HotkeyTarget::activeDevice()},
        {HotkeyAction::masterUp, "masterUp", "Master lauter", false, true, "Strg+Alt+↑",
         HotkeyTarget::activeDevice()},
        {HotkeyAction::masterDown, "masterDown", "Master leiser", false, true, "Strg+Alt+↓",
         HotkeyTarget::activeDevice()},
        {HotkeyAction::patchToggle, "patchToggle", "Gerät starten/stoppen", false, false, "Strg+Alt+Eingabe",
         HotkeyTarget::activeDevice()},
    };
    // An ASSERT, not an EXPECT, because the loop below indexes cases by the position in
    // allHotkeyActions and would run past the end if an action were added there alone.
    ASSERT_EQ(std::size(cases), allHotkeyActions.size());
    for (std::size_t i = 0; i < allHotkeyActions.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(allHotkeyActions[i], c.action);
        EXPECT_EQ(toRaw(c.action), c.raw);
        // Raw names are what the stored tables use as keys, so they must lead back to the same
        // action; the check with "MicMute" further down shows that case counts.
        EXPECT_EQ(hotkeyActionFromRaw(c.raw), c.action);
        EXPECT_EQ(title(c.action), c.title);
        EXPECT_EQ(isHold(c.action), c.isHold) << c.raw;
        EXPECT_EQ(hasStep(c.action), c.hasStep) << c.raw;
        const HotkeyBinding binding = defaultBinding(c.action);
        EXPECT_EQ(binding.display(), c.shown);
        // 2304 is 0x0900, the option and the cmd bit together, shown as "Strg+Alt".
        EXPECT_EQ(binding.modifiers, 2304u);
        EXPECT_EQ(binding.target, c.target) << c.raw;
        EXPECT_EQ(binding.stepPercent, 5);
    }
    EXPECT_EQ(summary(HotkeyAction::micMute), "Schaltet um: stumm ↔ offen.");
    EXPECT_EQ(hotkeyActionFromRaw("MicMute"), std::nullopt);

    EXPECT_EQ(title(HotkeyGroup::microphone), "Mikrofon");
    EXPECT_EQ(title(HotkeyGroup::output), "Ausgabe");
    EXPECT_EQ(title(HotkeyGroup::device), "Gerät");
    // The order within a group is checked too, and the three groups together hold the seven
    // actions without a repeat.
    EXPECT_THAT(actions(HotkeyGroup::microphone),
                ElementsAre(HotkeyAction::micMute, HotkeyAction::pushToTalk, HotkeyAction::pushToMute));
    EXPECT_THAT(actions(HotkeyGroup::output),
                ElementsAre(HotkeyAction::masterMute, HotkeyAction::masterUp, HotkeyAction::masterDown));
    EXPECT_THAT(actions(HotkeyGroup::device), ElementsAre(HotkeyAction::patchToggle));
    EXPECT_EQ(hotkeyGroupFromRaw("output"), HotkeyGroup::output);
    EXPECT_EQ(hotkeyGroupFromRaw("Output"), std::nullopt);

    // The table has no entry for "Alt", which therefore stays as it is. Each part of a shortcut is
    // translated by itself, and at the time it is shown: the bindings hold no text.
    Localization::setTable({{"Leertaste", "Space"}, {"Strg", "Ctrl"}, {"Mikrofone stumm", "Mute microphones"}});
    EXPECT_EQ(defaultBinding(HotkeyAction::pushToTalk).display(), "Ctrl+Alt+Space");
    EXPECT_EQ(title(HotkeyAction::micMute), "Mute microphones");
}

TEST_F(HotkeyVocabulary, KeyNamesAndModifierSymbolsInTheirFixedOrder) {
    // 0x1B00 is 0x1000 + 0x0800 + 0x0200 + 0x0100, the four modifier bits. A key without a visible
    // name is shown as # and its code, and a code as large as 70000 is not cut down to 16 bits.
    const struct {
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        const char* shown;
    } cases[] = {
        {46, 0x1B00, "Strg+Alt+Umschalt+Super+M"},  // all four, whatever order they were pressed in
        {46, 0, "M"},
        {0, HotkeyBinding::shiftKey | 0x0001, "Umschalt+A"},  // other bits pass through unshown
        {18, kOptionCmd, "Strg+Alt+1"},
        {43, 0, ","},
        {53, HotkeyBinding::controlKey, "Super+Esc"},
        {123, 0, "←"},
        {124, 0, "→"},
        {82, 0, "0"},      // keypad
        {48, 0, "#48"},    // Tab types nothing visible
        {122, 0, "#122"},  // F1
        {70000, 0, "#70000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ((HotkeyBinding{.keyCode = c.keyCode, .modifiers = c.modifiers}.display()), c.shown)
            << c.keyCode;

    // Names follow the layout in use, upper-cased by the Unicode rules.
    KeyboardLayout::setCurrent([](std::uint32_t code) -> std::optional<std::string> {
        if (code == 16) return "z";
        if (code == 27) return "ß";
        if (code == 41) return "ö";
        if (code == 46) return "";
        return std::nullopt;
    });
    EXPECT_EQ(HotkeyBinding::keyName(16), "Z");
    // One letter becomes two, so upper-casing has to work on the whole string and not character by
    // character.
    EXPECT_EQ(HotkeyBinding::keyName(27), "SS");
    EXPECT_EQ(HotkeyBinding::keyName(41), "Ö");
    EXPECT_EQ(HotkeyBinding::keyName(46), "#46");
    EXPECT_EQ(HotkeyBinding::keyName(47), ".");
}

TEST(HotkeyJson, TargetsCardsAndBindingsRoundTripInTheirSingleCaseKeyForm) {
    const std::string patch = kPatch.uuidString();
    const std::string chain = kChain.uuidString();
    // Each case is an object whose only key names the case. The device of a target has no name of
    // its own and is stored under "_0", whereas source names its two values.
    const std::pair<HotkeyTarget, std::string> targets[] = {
        {HotkeyTarget::activeDevice(), R"({"activeDevice":{}})"},
        {HotkeyTarget::allMicrophones(), R"({"allMicrophones":{}})"},
        {HotkeyTarget::device(kPatch), R"({"device":{"_0":")" + patch + R"("}})"},
        {HotkeyTarget::source(kPatch, "mic"), R"({"source":{"device":")" + patch + R"(","uid":"mic"}})"},
    };
    std::unordered_set<HotkeyTarget> targetSet;
    for (const auto& [target, json] : targets) {
        EXPECT_EQ(Json(target).dump(), json);
        EXPECT_EQ(Json::parse(json).get<HotkeyTarget>(), target) << json;
        targetSet.insert(target);
        // The parsed copy goes in beside the original. The set still ends with four members only
        // if equal targets also have equal hashes.
        targetSet.insert(Json::parse(json).get<HotkeyTarget>());
    }
    EXPECT_EQ(targetSet.size(), std::size(targets));

    // Source and sink carry the same device and uid on purpose: equality and hash have to take the
    // case into account, or the set below would end with three members.
    const std::pair<HotkeyCard, std::string> cards[] = {
        {HotkeyCard::source(kPatch, "mic"), R"({"source":{"device":")" + patch + R"(","uid":"mic"}})"},
        {HotkeyCard::sink(kPatch, "mic"), R"({"sink":{"device":")" + patch + R"(","uid":"mic"}})"},
        {HotkeyCard::chain(kPatch, kChain),
         R"({"chain":{"device":")" + patch + R"(","id":")" + chain + R"("}})"},
        {HotkeyCard::pair(kPatch, 2), R"({"pair":{"device":")" + patch + R"(","pair":2}})"},
    };
    std::unordered_set<HotkeyCard> cardSet;
    for (const auto& [card, json] : cards) {
        EXPECT_EQ(Json(card).dump(), json);
        EXPECT_EQ(Json::parse(json).get<HotkeyCard>(), card) << json;
        EXPECT_EQ(card.device(), kPatch);
        cardSet.insert(card);
    }
    EXPECT_EQ(cardSet.size(), std::size(cards)) << "source and sink of one uid differ";
    // The indexes follow the order of the cards array above: source, sink, chain, pair.
    EXPECT_EQ(cards[0].first.symbol(), "mic");
    EXPECT_EQ(cards[1].first.symbol(), "speaker.wave.2");
    EXPECT_EQ(cards[2].first.symbol(), "slider.horizontal.3");
    EXPECT_EQ(cards[3].first.symbol(), "rectangle.split.2x1");

    const HotkeyBinding binding{
        .keyCode = 126, .modifiers = 2304, .target = HotkeyTarget::device(kPatch), .stepPercent = 10};
    // Compares the text itself, so the order keyCode, modifiers, target, stepPercent belongs to
    // the stored form.
    EXPECT_EQ(Json(binding).dump(), R"({"keyCode":126,"modifiers":2304,"target":{"device":{"_0":")" + patch +
                                        R"("}},"stepPercent":10})");
    EXPECT_EQ(Json::parse(Json(binding).dump()).get<HotkeyBinding>(), binding);

    const CardHotkey hotkey{
        .card = HotkeyCard::source(kPatch, "mic"), .keyCode = 18, .modifiers = 2304, .label = "Mikro"};
    // No id is given above, so the expected text takes the one the hotkey was created with. The
    // round trip has to bring that id back instead of making a new one.
    EXPECT_EQ(Json(hotkey).dump(), R"({"id":")" + hotkey.id.uuidString() + R"(","card":)" + cards[0].second +
                                       R"(,"keyCode":18,"modifiers":2304,"label":"Mikro"})");
    EXPECT_EQ(Json::parse(Json(hotkey).dump()).get<CardHotkey>(), hotkey);
}

// Only known case keys are counted: an unknown one alone gives zero and fails, while beside
// "activeDevice" it is passed over, as is an unknown key inside the payload. Errors begin with the
// path to the offending value, its parts joined by dots.
TEST(HotkeyJson, ACaseObjectNeedsExactlyOneCaseKeyAndEveryPayloadKey) {
    const std::string patch = kPatch.uuidString();
    const char* oneKey = "Invalid number of keys found, expected one.";
    EXPECT_EQ(test::decodingFailure<HotkeyTarget>("{}"), oneKey);
    EXPECT_EQ(test::decodingFailure<HotkeyTarget>(R"({"activeDevice": {}, "allMicrophones": {}})"), oneKey);
    EXPECT_EQ(test::decodingFailure<HotkeyTarget>(R"({"other": 1})"), oneKey);
    EXPECT_EQ(test::decodingFailure<HotkeyTarget>(R"({"other": 1, "activeDevice": {"ignored": 2}})"),
              "decoded");
    EXPECT_EQ(test::decodingFailure<HotkeyTarget>(R"({"activeDevice": true})"),
              "activeDevice: expected an object, found boolean");
    EXPECT_EQ(test::decodingFailure<HotkeyTarget>(R"({"device": {}})"), "device._0: required key is missing");
    EXPECT_EQ(test::decodingFailure<HotkeyTarget>(R"({"source": {"device": ")" + patch + R"("}})"),
              "source.uid: required key is missing");
    // A fraction is refused rather than cut to 1.
    EXPECT_EQ(test::decodingFailure<HotkeyCard>(R"({"pair": {"device": ")" + patch + R"(", "pair": 1.5}})"),
              "pair.pair: expected an integer, found number");
    // Only the path is compared, 13 characters, since the rest of the message comes from reading
    // the UUID. The id is unreadable as well, but the device is read first and is the one
    // reported.
    EXPECT_EQ(test::decodingFailure<HotkeyCard>(R"({"chain": {"device": "nope", "id": "x"}})").substr(0, 13),
              "chain.device:");
    EXPECT_EQ(test::decodingFailure<HotkeyBinding>(
                  R"({"keyCode": 1, "modifiers": 0, "target": {"activeDevice": {}}})"),
              "stepPercent: required key is missing");
    // Key codes are unsigned; a negative one must fail instead of wrapping round to a large
    // number.
    EXPECT_EQ(test::decodingFailure<HotkeyBinding>(
                  R"({"keyCode": -1, "modifiers": 0, "target": {"activeDevice": {}}, "stepPercent": 5})")
                  .substr(0, 8),
              "keyCode:");
}

// Key and modifiers equal masterUp's defaults, so target and step are what tell this entry from an
// untouched one. The UUID is kPatch written out again, and the two have to stay the same.
const char* const kMasterUpOnly =
    R"({"masterUp": {"keyCode": 126, "modifiers": 2304, "target": {"device": {"_0": "6F2B8C1E-3D4A-4B5C-9E8F-0A1B2C3D4E5F"}}, "stepPercent": 10}})";

TEST(HotkeyStoredBindings, StoredMembersReplaceTheirActionsDefaultsAndEveryWriteStoresAllSeven) {
    // Relies on nothing being stored yet: an absent table counts as seven defaults, not as an
    // empty table.
    EXPECT_EQ(HotkeyDefaults::loadBindings().size(), 7u);
    for (const auto& [action, binding] : HotkeyDefaults::loadBindings())
        EXPECT_EQ(binding, defaultBinding(action));

    storeData(HotkeyDefaults::bindingsKey, kMasterUpOnly);
    auto bindings = HotkeyDefaults::loadBindings();
    const HotkeyBinding masterUp{
        .keyCode = 126, .modifiers = 2304, .target = HotkeyTarget::device(kPatch), .stepPercent = 10};
    EXPECT_EQ(bindings.at(HotkeyAction::masterUp), masterUp);
    EXPECT_EQ(bindings.at(HotkeyAction::masterDown), defaultBinding(HotkeyAction::masterDown));

    // Saving writes the merged table, so the single stored member becomes seven, in the order of
    // allHotkeyActions and not in alphabetical order.
    HotkeyDefaults::saveBindings(bindings);
    const Json stored = storedJson(HotkeyDefaults::bindingsKey);
    EXPECT_THAT(test::keysOf(stored), ElementsAre("micMute", "pushToTalk", "pushToMute", "masterMute",
                                                  "masterUp", "masterDown", "patchToggle"));
    // The stored member comes through loading and saving unchanged, while micMute, which was
    // absent, is now written out with its default.
    EXPECT_EQ(stored.at("masterUp"), Json::parse(kMasterUpOnly).at("masterUp"));
    EXPECT_EQ(stored.at("micMute").dump(),
              R"({"keyCode":46,"modifiers":2304,"target":{"allMicrophones":{}},"stepPercent":5})");
    const auto data = UserDefaults::standard().dataValue(HotkeyDefaults::bindingsKey).value();
    EXPECT_EQ(std::string(data.begin(), data.end()), stored.dump()) << "written compactly";

    // A table missing an action still writes all seven.
    HotkeyDefaults::saveBindings({{HotkeyAction::masterUp, masterUp}});
    EXPECT_EQ(HotkeyDefaults::loadBindings(), bindings);
}

TEST(HotkeyStoredBindings, OneUnreadableMemberGivesAllSevenTheirDefaultsAndUnknownMembersAreDropped) {
    // masterUp is readable in the first four cases, with key code 1, and is still given up when
    // another member fails. An unknown action such as "cough" is dropped only if its value can be
    // read as a binding: as 7 it spoils the table like any other.
    const struct {
        const char* stored;
        bool masterUpKept;
    } cases[] = {
        {R"({"masterUp": {"keyCode": 1, "modifiers": 0, "target": {"activeDevice": {}}, "stepPercent": 10},)"
         R"( "cough": {"keyCode": 2, "modifiers": 0, "target": {"activeDevice": {}}, "stepPercent": 5}})",
         true},
        {R"({"masterUp": {"keyCode": 1, "modifiers": 0, "target": {"activeDevice": {}}, "stepPercent": 10},)"
         R"( "micMute": {"keyCode": 2, "modifiers": 0, "target": {"activeDevice": {}}}})",
         false},
        {R"({"masterUp": {"keyCode": 1, "modifiers": 0, "target": {"activeDevice": {}}, "stepPercent": 10},)"
         R"( "micMute": {"keyCode": 2, "modifiers": 0, "target": {"activeDevice": {}, "allMicrophones": {}}, "stepPercent": 5}})",
         false},
        {R"({"masterUp": {"keyCode": 1, "modifiers": 0, "target": {"activeDevice": {}}, "stepPercent": 10},)"
         R"( "cough": 7})",
         false},
        {"[]", false},
        {"not json", false},
    };
    for (const auto& c : cases) {
        storeData(HotkeyDefaults::bindingsKey, c.stored);
        const auto bindings = HotkeyDefaults::loadBindings();
        // 126 is the default key code of masterUp, so 1 can only come from the stored table.
        EXPECT_EQ(bindings.at(HotkeyAction::masterUp).keyCode, c.masterUpKept ? 1u : 126u) << c.stored;
        EXPECT_EQ(bindings.at(HotkeyAction::micMute), defaultBinding(HotkeyAction::micMute)) << c.stored;
        // Saving what was loaded replaces the stored table, so "cough" is gone for good after the
        // first save, and what could not be read has given way to the defaults.
        HotkeyDefaults::saveBindings(bindings);
        EXPECT_FALSE(storedJson(HotkeyDefaults::bindingsKey).contains("cough")) << c.stored;
    }

    // The same text that loads as data in the test before is stored as a string here, and is
    // treated as if nothing were there.
    UserDefaults::standard().set(HotkeyDefaults::bindingsKey, PlistValue(std::string(kMasterUpOnly)));
    EXPECT_EQ(HotkeyDefaults::loadBindings().at(HotkeyAction::masterUp),
              defaultBinding(HotkeyAction::masterUp))
        << "only data counts";
}

TEST(HotkeyStoredBindings, CardHotkeysRoundTripInOrderAndOneBadElementEmptiesTheList) {
    EXPECT_TRUE(HotkeyDefaults::loadCardBindings().empty());
    // Three kinds of card and two sets of modifiers. The list is compared whole, because the place
    // of a card in it is part of what is stored.
    const std::vector<CardHotkey> hotkeys{
        {.card = HotkeyCard::source(kPatch, "mic"), .keyCode = 18, .modifiers = 2304, .label = "Mikro"},
        {.card = HotkeyCard::pair(kPatch, 1), .keyCode = 19, .modifiers = 2304, .label = "Spur 2"},
        {.card = HotkeyCard::chain(kPatch, kChain), .keyCode = 20, .modifiers = 0x1000, .label = "Stimme"},
    };
    HotkeyDefaults::saveCardBindings(hotkeys);
    EXPECT_EQ(HotkeyDefaults::loadCardBindings(), hotkeys);

    Json stored = storedJson(HotkeyDefaults::cardBindingsKey);
    // Only the middle element loses a required key, yet the first and the last, which can still be
    // read, are not returned either: the list loads whole or not at all.
    stored[1].erase("label");
    storeData(HotkeyDefaults::cardBindingsKey, stored.dump());
    EXPECT_TRUE(HotkeyDefaults::loadCardBindings().empty());
}

}  // namespace
}  // namespace fw
