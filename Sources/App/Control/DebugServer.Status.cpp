// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "App/Control/DebugServer.hpp"
#include "App/Meters/MeterDemand.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "FerrowaveCore/Devices/SystemAudioPermission.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Clock.hpp"

namespace fw {

namespace {

// nlohmann's plain json keeps object keys sorted, as the report wants them.
using Report = nlohmann::json;

/// A Float as its shortest decimal; a value that is not finite is written as 0 rather than making the
/// whole report unwritable.
Report number(float value) {
    // The check comes first because to_chars would spell such a value "inf" or "nan", which is not
    // a JSON number.
    if (!std::isfinite(value)) return 0;
    // The call names no format or precision, so to_chars picks the shortest text that reads back
    // as the same float. For a float that is far below 32 characters, which is why the error code
    // of the result goes unread.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    // The report stores floating numbers as double, and widening a float directly would show its
    // binary tail: 0.1f would print as 0.10000000149011612. Parsing the short text "0.1" instead
    // gives the double that prints as 0.1. to_chars writes no terminating zero, so the string is
    // built from the exact range before strtod reads it.
    return std::strtod(std::string(text, end).c_str(), nullptr);
}

// Starts from an explicit array so that an empty vector is written as [] and not as null. Each
// value goes through number(), so one bad sample becomes 0 and the others keep their places.
Report numbers(const std::vector<float>& values) {
    Report list = Report::array();
    for (const float value : values) list.push_back(number(value));
    return list;
}

// Builds the report of one patch from const reads of the store. Absent ids and texts are written
// as "", so a reader finds the same keys in every patch, source and route.
Report patchReport(const GraphStore& patch) {
    Report routes = Report::array();
    for (const auto& r : patch.routes())
        routes.push_back({{"id", r.id.uuidString()},
                          {"fromSource", r.fromSource.value_or("")},
                          {"fromChain", r.fromChain ? r.fromChain->uuidString() : ""},
                          {"fromChannel", r.fromChannel},
                          {"toUID", r.toUID},
                          {"toPair", r.toPair},
                          {"toChannel", r.toChannel},
                          {"gain", number(r.gain)}});
    // Report::array() matters when a list stays empty: a default-constructed value would be
    // written as null.
    Report inputs = Report::array(), outputs = Report::array();
    for (const auto& d : patch.inputs()) inputs.push_back({{"uid", d.uid}, {"name", d.name}, {"ch", d.inputChannels}});
    for (const auto& d : patch.outputs()) outputs.push_back({{"uid", d.uid}, {"name", d.name}, {"ch", d.outputChannels}});

    Report sources = Report::array();
    for (const auto& e : patch.sources()) {
        const auto& levels = patch.levels().sourceLevels();
        const auto entry = levels.find(e.uid);
        // Separates a source with no meter entry from one whose entry is empty. Both report a
        // level of 0, but levelLR below is [0,0] for the first and [] for the second.
        const bool hasLevels = entry != levels.end() && !entry->second.empty();
        float level = 0;
        // The level is the loudest channel, counted from 0: {0.2, 0.5} gives 0.5. A NaN sample
        // never wins, because std::max keeps its first argument when the comparison is false.
        if (hasLevels)
            for (const float v : entry->second) level = std::max(level, v);
        // Asked for whatever the kind of source. Controls without a value are reported as false,
        // and the volume as -1, which keeps "no reading" apart from a real volume of 0.
        const InputControls input = patch.hardware().inputControlsOf(e.uid);
        bool found = false;
        // Devices are looked up by their uid. For every other kind the uid is compared with the
        // bundle IDs of the available processes, so an app that is not among them is reported as
        // not found even though its source stays in the patch.
        if (e.kind == PatchEndpoint::Kind::device) {
            found = patch.inputDevice(e.uid).has_value();
        } else {
            for (const auto& process : patch.hardware().availableProcesses())
                if (process.bundleID == e.uid) found = true;
        }
        sources.push_back({{"uid", e.uid},
                           {"kind", std::string(PatchEndpoint::toRaw(e.kind))},
                           {"displayName", e.displayName.value_or("")},
                           {"enabled", e.enabled},
                           {"connected", e.connected},
                           {"carries", e.enabled && e.connected},
                           {"gainL", number(e.gainL)},
                           {"gainR", number(e.gainR)},
                           {"muted", e.muted},
                           {"chainID", e.chainID ? e.chainID->uuidString() : ""},
                           {"level", number(level)},
                           {"levelLR", entry != levels.end() ? numbers(entry->second) : Report{0, 0}},
                           {"hwInputVolume", number(input.volume.value_or(-1.0f))},
                           {"hwInputVolumeSupported", input.volumeSupported.value_or(false)},
                           {"hwInputMuted", input.muted.value_or(false)},
                           {"hwInputMuteSupported", input.muteSupported.value_or(false)},
                           {"playThru", input.playThru.value_or(false)},
                           {"playThruSupported", input.playThruSupported.value_or(false)},
                           {"deviceFound", found},
                           {"excluded", patch.excludedSourceUIDs().contains(e.uid)}});
    }
    // deviceFound comes from a lookup of its own, separate from the endpoint's connected flag, so
    // a disagreement between the two shows in the report.
    Report sinks = Report::array();
    for (const auto& e : patch.sinks())
        sinks.push_back({{"uid", e.uid},
                         {"kind", std::string(PatchEndpoint::toRaw(e.kind))},
                         {"enabled", e.enabled},
                         {"connected", e.connected},
                         {"carries", e.enabled && e.connected},
                         {"pairCount", e.pairCount},
                         {"gainL", number(e.gainL)},
                         {"gainR", number(e.gainR)},
                         {"splitVolume", e.splitVolume},
                         {"deviceFound", patch.outputDevice(e.uid).has_value()}});
    Report chains = Report::array();
    for (const auto& c : patch.chains()) {
        Report fed = Report::array(), filters = Report::array();
        // The link is stored on the source, so each chain scans all sources for its own id. A
        // source without a chain holds an empty optional, which equals no id, and is listed under
        // none.
        for (const auto& e : patch.sources())
            if (e.chainID == c.id) fed.push_back(e.uid);
        for (const auto& slot : c.slots) filters.push_back({{"name", slot.descriptor.name}, {"enabled", slot.enabled}});
        chains.push_back({{"id", c.id.uuidString()}, {"name", c.name}, {"sources", fed}, {"filters", filters}});
    }
    // A flat list beside the per-chain ones; it adds whether a slot has its unit, so an enabled
    // filter with nothing loaded can be told apart.
    Report filters = Report::array();
    for (const auto& slot : patch.allFilterSlots())
        filters.push_back({{"name", slot.descriptor.name}, {"enabled", slot.enabled}, {"unitLoaded", slot.unit != nullptr}});

    return {{"name", patch.name()},
            {"id", patch.id().uuidString()},
            {"isRunning", patch.isRunning()},
            {"isBypassed", patch.isBypassed()},
            {"errorMessage", patch.errorMessage().value_or("")},
            {"warning", patch.warning().value_or("")},
            {"engineDiagnostics", patch.engine() ? patch.engine()->liveDiagnostics() : ""},
            {"engineSourceUIDs", patch.engineSourceUIDs()},
            {"engineSinkUIDs", patch.engineSinkUIDs()},
            {"activeTapBundleIDs", patch.activeTapBundleIDs()},
            {"outputLevels", numbers(patch.levels().outputLevels())},
            {"outputGain", number(patch.outputGain())},
            {"outputMuted", patch.outputMuted()},
            {"routes", routes},
            {"availableInputs", inputs},
            {"availableOutputs", outputs},
            {"sources", sources},
            {"sinks", sinks},
            {"chains", chains},
            {"filters", filters}};
}

}  // namespace

// Gathers permission, meter demand, window state and one patchReport() per patch into a single
// object. Both ways of failing, no device store and a report that cannot be written, return "{}",
// so the caller gets parseable JSON in either case.
std::string DebugServer::statusJSON() const {
    const DevicesStore* devices = devices_.get();
    if (!devices) return "{}";
    const char* permission = "authorized";
    // Only unknown and denied replace the initial text; any other status is reported as
    // "authorized".
    switch (SystemAudioPermission::status()) {
        case SystemAudioPermission::Status::unknown: permission = "unknown"; break;
        case SystemAudioPermission::Status::denied: permission = "denied"; break;
        default: break;
    }
    // Reading the report does not stamp a client's access: polling it leaves the meters' rate alone.
    const MeterDemand& demand = MeterDemand::shared();
    // Read once, so that uiWatching and the meterDemandActive derived from it agree within a
    // report.
    const bool uiWatching = demand.isUIWatching();
    const auto& last = demand.lastClientAccess();
    // False when no client has been seen yet. An access 2.9 s ago still counts, one exactly 3 s
    // ago does not.
    const bool recentClient = last && Clock::now() - *last < std::chrono::seconds(3);
    const DebugUIState ui = options_.ui();
    Report windows = Report::array();
    for (const auto& window : ui.windows) windows.push_back(window);

    Report patches = Report::array();
    for (const auto& patch : devices->devices()) patches.push_back(patchReport(*patch));
    const Report report{
        {"systemAudioPermission", permission},
        {"ui",
         {{"hasVisibleWindow", ui.hasVisibleWindow},
          {"menuBarOpen", ui.menuBarOpen},
          {"meterDemandActive", uiWatching || recentClient},
          {"uiWatching", uiWatching},
          {"recentClient", recentClient},
          {"windows", windows}}},
        {"selectedDeviceID", devices->selectedID() ? devices->selectedID()->uuidString() : ""},
        {"devices", patches},
    };
    // dump() throws when a string is not valid UTF-8, and the report carries names, messages and
    // window entries taken from elsewhere.
    try {
        return report.dump(2);
    } catch (const nlohmann::json::exception&) {
        return "{}";
    }
}

// Writes the entries in the order FWLog::recent returns them. A limit of 0 or below is raised to
// 1, so -5 asks for one entry.
std::string DebugServer::logsJSON(int limit, const std::optional<std::string>& category) {
    Report entries = Report::array();
    for (const auto& entry : FWLog::recent(std::max(limit, 1), category)) {
        // The time is split into whole seconds for the calendar and a remainder for the fraction:
        // 1234567 ms gives 1234 s and 567, printed as 1970-01-01T00:20:34.567Z.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(entry.time.time_since_epoch()).count();
        const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
        std::tm utc{};
        // gmtime_r fills the caller's own struct, so no static buffer is shared between threads,
        // and its UTC fields match the "Z" suffix. tm_year counts from 1900 and tm_mon from 0,
        // hence the offsets below.
        gmtime_r(&seconds, &utc);
        entries.push_back({{"seq", entry.seq},
                           {"time", fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900,
                                                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                                                ms % 1000)},
                           {"cat", entry.category},
                           {"level", entry.level},
                           {"msg", entry.message}});
    }
    // A message that is not valid UTF-8 makes dump() throw for the whole list; the reply is then
    // an empty array, the same type a reader expects on success.
    try {
        return entries.dump(2);
    } catch (const nlohmann::json::exception&) {
        return "[]";
    }
}

}  // namespace fw
