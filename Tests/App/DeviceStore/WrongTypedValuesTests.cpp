// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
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
            // Told once, with the file as it was kept beside.
            const auto keys = noticeKeys();
            EXPECT_EQ(std::ranges::count(keys, file.filename().string()), 1) << ::testing::PrintToString(keys);
            EXPECT_TRUE(std::ranges::all_of(keys, [&](const std::string& key) {
                return key == file.filename().string() || key == DevicesStore::recordingHoldNotice;
            })) << ::testing::PrintToString(keys);
            const auto& notices = LoadNotices::shared().notices();
            const auto notice = std::ranges::find(notices, file.filename().string(), &LoadNotices::Notice::key);
            ASSERT_NE(notice, notices.end());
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

}  // namespace
}  // namespace fw
