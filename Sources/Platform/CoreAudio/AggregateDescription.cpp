// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/AggregateDescription.hpp"

namespace fw {
namespace {

// Turns an aggregate device's property list into typed fields and back, and works out which
// streams an I/O procedure uses. `read` takes the fields through small lookup helpers that treat a
// value of the wrong type like a missing key. It also keeps the whole dictionary, from which
// `composition` later answers with the current taps put in.
std::optional<std::string> stringOf(const PlistDictionary& dict, std::string_view key) {
    auto it = dict.find(key);
    return it == dict.end() ? std::nullopt : it->second.string();
}

// Keeps the list's order and drops entries without a string `uid`; a missing key or a value that
// is no array gives an empty list.
std::vector<std::string> uidsOf(const PlistDictionary& dict, std::string_view key) {
    std::vector<std::string> uids;
    auto it = dict.find(key);
    if (it == dict.end() || !it->second.array()) return uids;
    for (const PlistValue& entry : *it->second.array())
        if (const PlistValue* u = entry.find("uid"); u && u->string()) uids.push_back(*u->string());
    return uids;
}

// Accepts a non-zero integer or a true boolean; everything else, a missing key included, is false.
bool flag(const PlistDictionary& dict, std::string_view key) {
    auto it = dict.find(key);
    return it != dict.end() && (it->second.integer().value_or(0) != 0 || it->second.boolean().value_or(false));
}

}  // namespace

std::optional<AggregateDescription> AggregateDescription::read(const PlistDictionary& description) {
    const auto uid = stringOf(description, "uid");
    if (!uid || uid->empty()) return std::nullopt;
    AggregateDescription d;
    d.uid = *uid;
    d.name = stringOf(description, "name").value_or("");
    d.masterUID = stringOf(description, "master").value_or("");
    d.stacked = flag(description, "stacked");
    d.isPrivate = flag(description, "private");
    d.subDeviceUIDs = uidsOf(description, "subdevices");
    d.clockGroup = stringOf(description, "clockgroup").value_or("");
    d.tapUIDs = uidsOf(description, "taps");
    d.dictionary = description;
    return d;
}

PlistValue AggregateDescription::composition() const {
    PlistDictionary composition = dictionary;
    PlistArray taps;
    for (const auto& uid : tapUIDs) taps.push_back(PlistDictionary{{"uid", uid}, {"drift", true}});
    // An existing `taps` key is overwritten even when no tap is left, or removed taps would still
    // be reported. A description that never had the key stays without it.
    if (!taps.empty() || composition.count("taps")) composition["taps"] = taps;
    return PlistValue(std::move(composition));
}

IOProcStreamUsage streamUsage(AudioDeviceIOProcID procID, std::uint32_t scope, std::size_t streams,
                              const std::vector<bool>& inputStreamOn, const std::vector<bool>& outputStreamOn) {
    IOProcStreamUsage usage{procID, std::vector<bool>(streams, true)};
    const std::vector<bool>& on = scope == HALScope::input ? inputStreamOn : outputStreamOn;
    // Streams past the end of the list stay on: three streams with the list {false} give off, on,
    // on. Surplus list entries are ignored.
    for (std::size_t i = 0; i < streams && i < on.size(); ++i) usage.streamIsOn[i] = on[i];
    return usage;
}

}  // namespace fw
