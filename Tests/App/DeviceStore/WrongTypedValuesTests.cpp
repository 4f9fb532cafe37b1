// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <tuple>
#include <variant>

#include "App/Support/DevicesStoreFixture.hpp"
#include "FerrowaveCore/Units/BuiltIn/BuiltInAudioUnits.hpp"
#include "Foundation/LoadNotices.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000A1");
const UUID kOther = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000A2");
const UUID kChain = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000C1");

/// One step from a JSON value into what it holds: a key or an index.
using Step = std::variant<std::string, std::size_t>;
using Path = std::vector<Step>;

std::string describe(const Path& path) {
    std::string text;
    for (const auto& step : path)
        text += std::holds_alternative<std::string>(step) ? "." + std::get<std::string>(step)
                                                          : "[" + std::to_string(std::get<std::size_t>(step)) + "]";
    return text;
}

Json& at(Json& json, const Path& path) {
    Json* value = &json;
    for (const auto& step : path)
        value = std::holds_alternative<std::string>(step) ? &(*value)[std::get<std::string>(step)]
                                                          : &(*value)[std::get<std::size_t>(step)];
    return *value;
}

/// Every scalar below `json` (`from` on), with values of another type to put in its place: text where a
/// number or a truth value stands, a number or a truth value where text stands, and in a list also null.
void wrongTypedPlaces(const Json& json, Path& from, std::vector<std::pair<Path, Json>>& places) {
    if (json.is_object()) {
        for (const auto& item : json.items()) {
            from.emplace_back(item.key());
            wrongTypedPlaces(item.value(), from, places);
            from.pop_back();
        }
        return;
    }
    if (json.is_array()) {
        for (std::size_t i = 0; i < json.size(); ++i) {
            from.emplace_back(i);
            wrongTypedPlaces(json[i], from, places);
            if (!json[i].is_structured()) places.emplace_back(from, nullptr);
            from.pop_back();
        }
        return;
    }
    if (json.is_null()) return;
    if (json.is_string()) {
        places.emplace_back(from, 7);
        places.emplace_back(from, true);
    } else {
        places.emplace_back(from, "7");
        places.emplace_back(from, json.is_boolean() ? Json(7) : Json(true));
    }
}

/// Whether the rest of `path` (from `depth`) leads through another record in a list below `json`.
bool recordBelow(const Json& json, const Path& path, std::size_t depth) {
    const Json* value = &json;
    for (; depth < path.size() && value->is_structured(); ++depth) {
        if (const auto* key = std::get_if<std::string>(&path[depth])) {
            if (!value->is_object() || !value->contains(*key)) return false;
            value = &value->at(*key);
        } else {
            const std::size_t index = std::get<std::size_t>(path[depth]);
            if (!value->is_array() || index >= value->size()) return false;
            value = &(*value)[index];
            if (value->is_object()) return true;
        }
    }
    return false;
}

/// Whether `after` differs from `before` only within the record `path` leads into: the record (an element
/// of a list that no deeper record on the path lies in) may be changed or gone, a value of a list of
/// values may be gone, a key outside a list changed or gone, and a record whose id or name is the place
/// may change as a whole; everything beside it is as it was. Where `path` leaves what `before` holds (a
/// key older files use), the whole of `before` may differ.
bool onlyWithin(const Json& before, const Json& after, const Path& path, std::size_t depth = 0) {
    if (depth == path.size() || !before.is_structured()) return true;
    const Step& step = path[depth];
    if (before.is_object()) {
        const auto* key = std::get_if<std::string>(&step);
        if (!key || !before.contains(*key) || *key == "id" || *key == "name") return true;
        if (!after.is_object()) return false;
        for (const auto& item : before.items())
            if (item.key() != *key && (!after.contains(item.key()) || after.at(item.key()) != item.value()))
                return false;
        for (const auto& item : after.items())
            if (item.key() != *key && !before.contains(item.key())) return false;
        return !after.contains(*key) || onlyWithin(before.at(*key), after.at(*key), path, depth + 1);
    }
    const auto* index = std::get_if<std::size_t>(&step);
    if (!index || *index >= before.size()) return true;
    if (!after.is_array()) return false;
    // A list of values is one value of its record: read on its quiet side, it may change as a whole.
    if (std::ranges::none_of(before, [](const Json& element) { return element.is_structured(); })) return true;
    Json without = before;
    without.erase(*index);
    if (after == without) return true;
    if (after.size() != before.size()) return false;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (i != *index && after[i] != before[i]) return false;
    return !recordBelow(before[*index], path, depth + 1) || onlyWithin(before[*index], after[*index], path, depth + 1);
}

/// The file without what ties a card to its lane in the patch `path` leads into: a card's lane and the lane
/// rule's cable go together. A source or chain record that cannot be read takes its lane's cable with it, and a
/// cable (or the chain it leaves) that cannot be read takes its card out of the lane, which plays what it
/// played.
Json withoutLanesOf(Json file, const Path& path) {
    const auto* patch = path.size() > 2 ? std::get_if<std::size_t>(&path[0]) : nullptr;
    const auto* list = patch ? std::get_if<std::string>(&path[1]) : nullptr;
    if (!list || !file.is_array() || *patch >= file.size()) return file;
    Json& stored = file[*patch];
    if ((*list == "sources" || *list == "chains") && stored.contains("routes") && stored["routes"].is_array()) {
        Json kept = Json::array();
        for (const auto& route : stored["routes"])
            if (!(route.is_object() && route.value("madeBy", "") == "lane")) kept.push_back(route);
        stored["routes"] = std::move(kept);
    }
    if (*list == "routes" || *list == "chains")
        for (const char* side : {"sources", "sinks"})
            if (stored.contains(side) && stored[side].is_array())
                for (auto& endpoint : stored[side])
                    if (endpoint.is_object()) endpoint.erase("laneIndex");
    return file;
}

/// The value at `path` in `json`; nothing where the path leaves what `json` holds.
const Json* find(const Json& json, const Path& path, std::size_t steps) {
    const Json* value = &json;
    for (std::size_t i = 0; i < steps; ++i) {
        if (const auto* key = std::get_if<std::string>(&path[i])) {
            if (!value->is_object() || !value->contains(*key)) return nullptr;
            value = &value->at(*key);
        } else {
            const std::size_t index = std::get<std::size_t>(path[i]);
            if (!value->is_array() || index >= value->size()) return nullptr;
            value = &(*value)[index];
        }
    }
    return value;
}

/// What a value at a place says about how loud something plays, by the key that holds it; `entry` for an
/// entry of a scenario's maps by uid, which the scenario applies only while it is there.
struct Loudness {
    enum Kind { none, mute, level, onSwitch, mutedPairs, channel } kind = none;
    bool entry = false;
};

Loudness loudnessOf(const Path& path) {
    const auto key = [&](std::size_t fromEnd) -> std::string {
        if (fromEnd >= path.size()) return {};
        const auto* text = std::get_if<std::string>(&path[path.size() - 1 - fromEnd]);
        return text ? *text : std::string();
    };
    if (std::holds_alternative<std::size_t>(path.back())) {
        if (key(1) == "pairGains") return {Loudness::level};
        if (key(1) == "pairMuted") return {Loudness::mutedPairs};
        return {};
    }
    const std::string map = key(1);
    if (map == "inputMuted" || map == "sourcesMuted") return {Loudness::mute, true};
    if (map == "outputVolumes" || map == "inputVolumes") return {Loudness::level, true};
    if (map == "sinksEnabled") return {Loudness::onSwitch, true};
    const std::string last = key(0);
    if (last == "muted" || last == "outputMuted") return {Loudness::mute};
    if (last == "gain" || last == "gainL" || last == "gainR" || last == "outputGain" || last == "airPlayVolume")
        return {Loudness::level};
    if (last == "running") return {Loudness::onSwitch};
    if (last == "fromChannel" || last == "toChannel") return {Loudness::channel};
    // Only an endpoint's switches: a chain's or a filter's bypass is not louder one way or the other.
    const bool endpoint = path.size() >= 3 && std::holds_alternative<std::size_t>(path[path.size() - 2]) &&
                          (key(2) == "sources" || key(2) == "sinks");
    if (endpoint && (last == "enabled" || last == "connected")) return {Loudness::onSwitch};
    return {};
}

/// Whether what was loaded and saved again (`after`) plays the place `path` no louder than the file it
/// was loaded from held there (`stored`):
/// a mute muted, a switch no more on, a level no higher, no fewer pairs muted, a route whose channel did
/// not read muted; or the record it is in gone, which plays nothing. An entry of a scenario's map must be
/// there: gone, it would leave its device as it is. Places that say nothing of loudness hold anyway.
::testing::AssertionResult neverLouder(const Json& stored, const Json& after, const Path& path) {
    const Loudness loudness = loudnessOf(path);
    if (loudness.kind == Loudness::none) return ::testing::AssertionSuccess();
    // The record the value is in: an endpoint, a route, a patch, a scenario's state or hardware.
    const bool nested = loudness.entry || std::holds_alternative<std::size_t>(path.back());
    const std::size_t recordSteps = path.size() - (nested ? 2 : 1);
    const Json* record = find(after, path, recordSteps);
    const Json* was = find(stored, path, path.size());
    const Json* is = find(after, path, path.size());
    if (!was) return ::testing::AssertionFailure() << describe(path) << ": not in the stored file";
    const auto louder = [&](const char* why) {
        return ::testing::AssertionFailure() << describe(path) << ": " << why << " (stored " << (was ? was->dump() : "-")
                                             << ", loaded " << (is ? is->dump() : "-") << ")";
    };
    if (!record) return ::testing::AssertionSuccess();
    if (!is && loudness.entry) return louder("entry gone");
    switch (loudness.kind) {
        case Loudness::mute: return is && *is == true ? ::testing::AssertionSuccess() : louder("not muted");
        case Loudness::onSwitch:
            return !is || (is->is_boolean() && (*is == false || *was == true)) ? ::testing::AssertionSuccess()
                                                                                : louder("switched on");
        case Loudness::level:
            // The older single gain of an endpoint is written as its two.
            if (!is && record->contains("gainL"))
                return record->at("gainL").get<double>() <= was->get<double>() &&
                               record->at("gainR").get<double>() <= was->get<double>()
                           ? ::testing::AssertionSuccess()
                           : louder("louder");
            return is && is->is_number() && is->get<double>() <= was->get<double>() ? ::testing::AssertionSuccess()
                                                                                    : louder("louder");
        case Loudness::mutedPairs: {
            const Json* muted = find(after, path, path.size() - 1);
            for (const auto& pair : *find(stored, path, path.size() - 1))
                if (!muted || std::ranges::find(*muted, pair) == muted->end()) return louder("a pair unmuted");
            return ::testing::AssertionSuccess();
        }
        case Loudness::channel:
            return record->value("muted", false) ? ::testing::AssertionSuccess() : louder("route not muted");
        case Loudness::none: break;
    }
    return ::testing::AssertionSuccess();
}

// Every place of a stored patch and of a scenario, found by walking a sample file, in the current form and in
// the older ones, holds in turn a value of the wrong type. What cannot be read costs only itself, or the
// record it belongs to; every other patch, scenario and record loads as stored; the user is told once; the
// file as it was stays beside the one the next save writes. Before, the whole file was set aside: the
// patches gave way to the default patch, the scenarios to none.
class WrongTypedValues : public test::DevicesStoreTest {
protected:
    WrongTypedValues() {
        registerBuiltInAudioUnits();
        addDevice(inputDevice("mic"));
        addDevice(outputDevice("spk"));
    }

    /// A patch with a value at every place a patch has.
    static PatchConfig full() {
        const std::string own = "FW-" + kPatch.uuidString();
        PatchEndpoint mic{.uid = "mic",
                          .displayName = "Mikro",
                          .gainL = 0.9f,
                          .gainR = 0.8f,
                          .gainScaleMax = 2.0f,
                          .duckControlUID = "player",
                          .duckRule = DuckRule{.id = UUID::random(),
                                               .enabled = true,
                                               .targets = {DuckTarget::sink(kPatch, "spk"), DuckTarget::patch(kOther)},
                                               .thresholdDb = -30,
                                               .amountDb = -12,
                                               .attackMs = 20,
                                               .releaseMs = 300},
                          .agcEnabled = true,
                          .agcTarget = 0.25f,
                          .echoCancelEnabled = true,
                          .echoOutputUID = "spk",
                          .tintKey = "blue",
                          .iconKey = "mic",
                          .chainID = kChain,
                          .splitVolume = true,
                          .laneIndex = 1};
        PatchEndpoint player{.uid = "player", .kind = PatchEndpoint::Kind::app, .muted = true, .collapsed = true};
        PatchEndpoint spk{.uid = "spk",
                          .holdSampleRate = 48000.0,
                          .pairCount = 2,
                          .pairGains = {1.0f, 0.5f},
                          .pairNames = {"Vorne", "Hinten"},
                          .pairMuted = {1},
                          .pairCollapsed = {0}};
        // Switched off, so that the output it keeps off while it plays stays as stored.
        PatchEndpoint air{.uid = "airplay:AA", .kind = PatchEndpoint::Kind::airplay, .enabled = false,
                          .exclusiveWhenConnected = true, .airPlayVolume = 0.4f};
        PatchEndpoint lanes{.uid = own, .displayName = "P", .pairCount = 2};
        return PatchConfig{
            .id = kPatch,
            .name = "P",
            .sources = {mic, player},
            .sinks = {spk, air, lanes},
            .chains = {PatchConfig::Chain{
                .id = kChain,
                .name = "Kette",
                .filters = {PatchConfig::Filter{.descriptor = AudioUnitDescriptor::highPass(), .enabled = false,
                                                .curatedID = "fw.waerme"},
                            PatchConfig::Filter{.descriptor = AudioUnitDescriptor::highPass()}},
                .collapsed = true,
                .gain = 0.9f}},
            .outputGain = 0.7f,
            .outputMuted = true,
            .icon = "mic.fill",
            .color = "orange",
            .routes = {RouteConfig{.fromChain = kChain, .fromChannel = "left", .toUID = "spk", .toPair = 1,
                                   .gain = 0.6f, .muted = true},
                       RouteConfig{.fromSource = "player", .toUID = "spk"},
                       RouteConfig{.fromPair = 1, .toUID = "spk", .toChannel = "right"},
                       // The microphone's lane: its chain's cable into the own device's second pair.
                       RouteConfig{.fromChain = kChain, .toUID = own, .toPair = 1, .madeBy = RouteConfig::Maker::lane}},
            .routesMigrated = true,
            .laneRoutesMigrated = true,
            .linkGroups = {LinkGroup{.name = "Gruppe", .memberUIDs = {"mic", "player"}, .gain = 0.5f, .muted = true}},
            .exclusiveRestoreUIDs = std::vector<std::string>{"spk"},
            .cardColumns = CardColumns{{"source|mic", 1}, {"output|spk", 2}}};
    }

    /// The patch file: the full patch, also holding filters of the form before chains (read, then left for its
    /// chain), a patch "Q" of one source with the older "gain", and a patch "R" of the oldest form, listing
    /// its sources and outputs by uid.
    static Json patchFile() {
        const PatchConfig patch = full();
        Json file = JsonCoding::encode(std::vector{patch, PatchConfig{.id = kOther, .name = "Q"}});
        const PatchConfig::Filter older{.descriptor = AudioUnitDescriptor::highPass()};
        file[0]["filters"] = JsonCoding::encode(std::vector{older});
        file[1]["sources"] = Json::array({Json{{"uid", "mic"}, {"gain", 0.5}}});
        file.push_back(Json{{"id", UUID::random().uuidString()},
                            {"name", "R"},
                            {"sourceUIDs", {"mic"}},
                            {"outputUIDs", {"spk"}}});
        return file;
    }

    /// The scenario file: one scenario holding the full patch and its hardware, and one of the older form.
    static Json scenarioFile() {
        const Scenario abend{.name = "Abend",
                             .icon = "moon.fill",
                             .configs = std::vector{full()},
                             .hardware = ScenarioHardware{.outputVolumes = {{"spk", 0.5f}},
                                                          .inputVolumes = {{"mic", 0.7f}},
                                                          .inputMuted = {{"mic", true}}}};
        const Scenario alt{
            .name = "Alt",
            .icon = "house.fill",
            .devices = {ScenarioDeviceState{
                .id = kPatch,
                .running = true,
                .outputGain = 0.5f,
                .sourcesMuted = {{"mic", true}},
                .sinksEnabled = {{"spk", false}},
                .chainsEnabled = {{kChain.uuidString(), false}},
                .routes = {{UUID::random().uuidString(),
                            ScenarioRouteState{.muted = true, .gain = 0.5f, .fromChannel = "left"}}}}}};
        return JsonCoding::encode(std::vector{abend, alt});
    }

    void startAfresh() {
        fs::remove_all(Paths::applicationSupport());
        UserDefaults::standard().removeAll();
        LoadNotices::shared().reset();
    }

    /// The notices the user was shown, by key.
    static std::vector<std::string> noticeKeys() {
        std::vector<std::string> keys;
        for (const auto& notice : LoadNotices::shared().notices()) keys.push_back(notice.key);
        return keys;
    }

    /// Loads `text` as the file `file` is read (`load` makes the store that reads it and asks it to save),
    /// and returns what the file holds once the save is written.
    template <typename Load>
    Json loaded(const fs::path& file, const std::string& text, Load load) {
        startAfresh();
        FileIO::writeAtomically(file, text);
        const auto store = load();
        VirtualTime::advance(3s);
        return Json::parse(FileIO::readText(file).value());
    }

    /// Walks every wrong-typed value of `sample` through `load` and checks what each leaves.
    template <typename Load>
    void walk(const fs::path& file, const Json& sample, Load load, const std::string& told) {
        // A clean file loads as stored and is saved again byte for byte.
        const Json before = loaded(file, sample.dump(), load);
        EXPECT_TRUE(noticeKeys().empty());
        const std::string clean = before.dump();
        EXPECT_EQ(loaded(file, clean, load).dump(), clean) << "a clean file saves as it was";

        std::vector<std::pair<Path, Json>> places;
        Path from;
        wrongTypedPlaces(sample, from, places);
        for (const auto& [path, wrong] : places) {
            SCOPED_TRACE(describe(path) + " = " + wrong.dump());
            Json damaged = sample;
            at(damaged, path) = wrong;
            const Json after = loaded(file, damaged.dump(), load);
            EXPECT_TRUE(onlyWithin(withoutLanesOf(before, path), withoutLanesOf(after, path), path))
                << Json::diff(before, after).dump();
            EXPECT_TRUE(neverLouder(sample, after, path));
            // Told once, with the file as it was kept beside.
            const auto keys = noticeKeys();
            EXPECT_EQ(std::ranges::count(keys, file.filename().string()), 1) << ::testing::PrintToString(keys);
            EXPECT_TRUE(std::ranges::all_of(keys, [&](const std::string& key) {
                return key == file.filename().string() || key == DevicesStore::recordingHoldNotice;
            })) << ::testing::PrintToString(keys);
            const auto& notices = LoadNotices::shared().notices();
            const auto notice = std::ranges::find(notices, file.filename().string(), &LoadNotices::Notice::key);
            ASSERT_NE(notice, notices.end());
            // What now plays quieter than stored is named, to be set back.
            if (loudnessOf(path).kind != Loudness::none)
                EXPECT_THAT(notice->text, ::testing::HasSubstr("wurde leise gestellt, nie lauter als gespeichert: "));
            else
                EXPECT_THAT(notice->text, ::testing::HasSubstr(told));
            EXPECT_THAT(notice->text, ::testing::HasSubstr("daneben"));
            EXPECT_TRUE(setAsideHolds(file, damaged.dump()));
        }
    }
};

TEST_F(WrongTypedValues, InThePatchFileCostOnlyWhatTheyBelongTo) {
    walk(devicesFile(), patchFile(),
         [this] {
             // As at a launch: the patches find their devices and load their filters, then save.
             auto devices = makeDevices();
             devices->requestMicAndRefreshAll();
             devices->scheduleSave();
             return devices;
         },
         "ließ sich nicht lesen und wurde weggelassen oder durch seinen Standardwert ersetzt");
}

TEST_F(WrongTypedValues, InTheScenarioFileCostOnlyWhatTheyBelongTo) {
    walk(scenariosFile(), scenarioFile(),
         [] {
             auto scenarios = std::make_unique<ScenarioStore>();
             scenarios->save();
             return scenarios;
         },
         "ließ sich nicht lesen und wurde weggelassen oder durch seinen Standardwert ersetzt");
}

// The damaged and doubled files of the reports, each on a running patch: the microphone, playing a sine
// of 0.5, through a high-pass chain (which a 1 kHz sine passes whole) to the speaker. What each plays is
// measured against what the same file plays undamaged: a value that does not read plays never louder
// than stored and is named to the user; an id that does not read never cuts the microphone from its
// chain or its lanes; a patch listed again, in the file or in a scenario, plays once. Before, a muted
// microphone played at 0.354, a route at 0.1 and gains at 0.5 at 1, a doubled patch twice, and an
// unreadable id or own device left the microphone silent.
TEST_F(WrongTypedValues, ADamagedOrDoubledPatchNeverPlaysLouderAndNeverCutsASource) {
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    const std::string own = "FW-" + kPatch.uuidString();
    const auto patch = [&] {
        PatchEndpoint mic{.uid = "mic", .chainID = kChain};
        return PatchConfig{
            .id = kPatch,
            .name = "P",
            .sources = {mic},
            .sinks = {PatchEndpoint{.uid = "spk"}, PatchEndpoint{.uid = own, .displayName = "P", .pairCount = 1}},
            .chains = {PatchConfig::Chain{.id = kChain,
                                          .name = "Kette",
                                          .filters = {PatchConfig::Filter{.descriptor = AudioUnitDescriptor::highPass()}}}},
            .running = true,
            .routes = {RouteConfig{.fromChain = kChain, .toUID = "spk"}},
            .routesMigrated = true,
            .laneRoutesMigrated = true};
    };
    // The microphone reaches the speaker only through the second lane of the patch's own device.
    const auto throughLane = [&](PatchConfig& p) {
        p.sinks[1].pairCount = 2;
        p.sinks[1].pairNames = {"Eins", "Zwei"};
        p.routes = {RouteConfig{.fromChain = kChain, .toUID = own, .toPair = 1},
                    RouteConfig{.fromPair = 1, .toUID = "spk"}};
    };
    const auto unchanged = [](PatchConfig&) {};
    enum class Heard { asStored, atMostStored };
    const struct {
        const char* label;
        std::function<void(PatchConfig&)> stored;
        std::function<void(Json& patches)> damage;
        Heard heard;
        const char* told;
        bool inScenario = false;
    } rows[] = {
        {"a muted microphone stored as \"true\"", [](PatchConfig& p) { p.sources[0].muted = true; },
         [](Json& f) { f[0]["sources"][0]["muted"] = "true"; }, Heard::asStored, "„P“ › „mic“: stumm"},
        {"a muted microphone stored as 1", [](PatchConfig& p) { p.sources[0].muted = true; },
         [](Json& f) { f[0]["sources"][0]["muted"] = 1; }, Heard::asStored, "„P“ › „mic“: stumm"},
        {"a muted microphone stored as \"yes\"", [](PatchConfig& p) { p.sources[0].muted = true; },
         [](Json& f) { f[0]["sources"][0]["muted"] = "yes"; }, Heard::asStored, "„P“ › „mic“: stumm"},
        {"a route at 0.1 stored as \"0.1\"", [](PatchConfig& p) { p.routes[0].gain = 0.1f; },
         [](Json& f) { f[0]["routes"][0]["gain"] = "0.1"; }, Heard::atMostStored,
         "„P“ › Route Kette → „spk“: Pegel 0"},
        {"source gains at 0.5 stored as \"0.5\"",
         [](PatchConfig& p) { p.sources[0].gainL = p.sources[0].gainR = 0.5f; },
         [](Json& f) { f[0]["sources"][0]["gainL"] = f[0]["sources"][0]["gainR"] = "0.5"; }, Heard::atMostStored,
         "„P“ › „mic“: Pegel links 0"},
        {"the patch listed twice", unchanged, [](Json& f) { f.push_back(f[0]); }, Heard::asStored,
         "Zwei virtuelle Geräte haben dieselbe ID"},
        {"the patch listed four times", unchanged, [](Json& f) { f = Json::array({f[0], f[0], f[0], f[0]}); },
         Heard::asStored, "Je Kennung gilt der erste Eintrag, 3 weitere wurden weggelassen."},
        {"the patch listed twice in a scenario applied", unchanged, [](Json& f) { f.push_back(f[0]); },
         Heard::asStored, "Zwei virtuelle Geräte haben dieselbe ID", true},
        {"the chain's id a number", unchanged, [](Json& f) { f[0]["chains"][0]["id"] = 7; }, Heard::asStored,
         "ließ sich nicht lesen"},
        {"the chain's id true", unchanged, [](Json& f) { f[0]["chains"][0]["id"] = true; }, Heard::asStored,
         "ließ sich nicht lesen"},
        {"both chains' ids numbers: which was the microphone's is not known",
         [](PatchConfig& p) {
             p.chains.push_back(PatchConfig::Chain{
                 .id = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000C2"), .name = "Zweite"});
         },
         [](Json& f) { f[0]["chains"][0]["id"] = 7, f[0]["chains"][1]["id"] = 8; }, Heard::atMostStored,
         "„P“ › „mic“: von ihrer Kette getrennt"},
        {"the microphone's chain a number", unchanged, [](Json& f) { f[0]["sources"][0]["chainID"] = 7; },
         Heard::asStored, "ließ sich nicht lesen"},
        {"the chain route's chain a number", unchanged, [](Json& f) { f[0]["routes"][0]["fromChain"] = 7; },
         Heard::asStored, "ließ sich nicht lesen"},
        {"the filter's id a number", unchanged, [](Json& f) { f[0]["chains"][0]["filters"][0]["id"] = 7; },
         Heard::asStored, "ließ sich nicht lesen"},
        {"the route's id a number", unchanged, [](Json& f) { f[0]["routes"][0]["id"] = 7; }, Heard::asStored,
         "ließ sich nicht lesen"},
        {"the microphone's group's id a number",
         [](PatchConfig& p) { p.linkGroups = {LinkGroup{.name = "G", .memberUIDs = {"mic"}, .gain = 0.5f}}; },
         [](Json& f) { f[0]["linkGroups"][0]["id"] = 7; }, Heard::asStored, "ließ sich nicht lesen"},
        {"the own device's uid a number", throughLane, [](Json& f) { f[0]["sinks"][1]["uid"] = 7; },
         Heard::asStored, "ließ sich nicht lesen"},
        {"the own device's kind a number", throughLane, [](Json& f) { f[0]["sinks"][1]["kind"] = 7; },
         Heard::asStored, "ließ sich nicht lesen"},
    };
    // What the speaker hears of the file (or of the scenario applied over the undamaged patch).
    const auto heard = [&](const Json& patches, bool inScenario, const PatchConfig& stored) {
        startAfresh();
        if (inScenario) {
            writeDevicesFile({stored});
            Json scenario = JsonCoding::encode(std::vector{Scenario{.name = "Abend", .icon = "moon.fill"}});
            scenario[0]["configs"] = patches;
            FileIO::writeAtomically(scenariosFile(), scenario.dump());
        } else {
            writeDevicesFile(patches.dump());
        }
        auto devices = makeDevices();
        devices->requestMicAndRefreshAll();
        VirtualTime::advance(1s);
        if (inScenario) {
            devices->applyScenario(devices->scenarios().scenarios().front().id);
            VirtualTime::advance(1s);
        }
        return std::tuple{hardware.outputLevel("spk", 0, 4800), devices->devices().size(), devices->runningCount()};
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        PatchConfig stored = patch();
        row.stored(stored);
        const Json clean = JsonCoding::encode(std::vector{stored});
        const auto [storedLevel, storedPatches, storedRunning] = heard(clean, row.inScenario, stored);
        ASSERT_EQ(storedRunning, 1);
        Json damaged = clean;
        row.damage(damaged);
        const auto [level, patches, running] = heard(damaged, row.inScenario, stored);
        if (row.heard == Heard::asStored)
            EXPECT_NEAR(level, storedLevel, 0.01f) << "as stored";
        else
            EXPECT_LE(level, storedLevel + 0.001f) << "never louder";
        EXPECT_EQ(patches, storedPatches);
        EXPECT_EQ(running, 1);
        std::string told;
        for (const auto& notice : LoadNotices::shared().notices()) told += notice.text + "\n";
        EXPECT_THAT(told, ::testing::HasSubstr(row.told));
    }
}

}  // namespace
}  // namespace fw
