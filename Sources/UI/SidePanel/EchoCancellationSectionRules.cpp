// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/EchoCancellationSectionRules.hpp"

#include <algorithm>

#include "App/PatchRuntime/GraphStore.hpp"
#include "FerrowaveCore/Engine/InputBridge.hpp"
#include "Foundation/Localization.hpp"
#include "UI/SidePanel/SidePanelRules.hpp"

namespace fw::EchoCancellationSectionRules {
namespace {

const PatchEndpoint* findSource(const GraphStore& store, const std::string& uid) {
    const auto& sources = store.sources();
    const auto it = std::find_if(sources.begin(), sources.end(), [&](const PatchEndpoint& s) { return s.uid == uid; });
    return it == sources.end() ? nullptr : &*it;
}

std::optional<std::string> chosenOutput(const GraphStore& store, const std::string& uid) {
    const PatchEndpoint* source = findSource(store, uid);
    return source ? source->echoOutputUID : std::nullopt;
}

}  // namespace

bool enabled(const GraphStore& store, const std::string& uid) {
    const PatchEndpoint* source = findSource(store, uid);
    return source && source->echoCancelEnabled;
}

std::vector<AudioDevice> candidates(const GraphStore& store) {
    std::vector<AudioDevice> result;
    for (const auto& device : store.outputs())
        if (!device.uid.starts_with("FW-") && device.uid != InputBridge::clockMasterUID) result.push_back(device);
    return result;
}

std::string standardLabel(const GraphStore& store, const std::optional<std::string>& defaultOutputUID) {
    std::string name = "\u2013";
    if (defaultOutputUID)
        if (const auto device = store.outputDevice(*defaultOutputUID)) name = device->name;
    return localizedFormat("Standard-Ausgabe (%s)", name);
}

std::vector<Entry> pickerEntries(const GraphStore& store, const std::string& uid,
                                 const std::optional<std::string>& defaultOutputUID) {
    std::vector<Entry> entries{{standardLabel(store, defaultOutputUID), ""}};
    const auto offered = candidates(store);
    for (const auto& device : offered) entries.push_back({device.name, device.uid});
    const auto chosen = chosenOutput(store, uid);
    if (chosen && std::none_of(offered.begin(), offered.end(), [&](const AudioDevice& d) { return d.uid == *chosen; }))
        entries.push_back({SidePanelRules::outputName(*chosen, store), *chosen});
    return entries;
}

std::string shownValue(const GraphStore& store, const std::string& uid) {
    return chosenOutput(store, uid).value_or("");
}

Status status(const GraphStore& store, const std::string& uid) {
    if (store.echoWouldCancelVoice(uid))
        return {localized("Dieses Mikro läuft selbst über diese Boxen. Dann würde auch deine Stimme entfernt."),
                Tone::warning};
    if (!store.isRunning()) return {localized("Wird aktiv, sobald das Gerät läuft."), Tone::secondary};
    if (store.isEchoCancelActive(uid)) return {localized("Aktiv"), Tone::running};
    return {localized("Boxen-Ausgang nicht gefunden — das Mikro läuft unverändert."), Tone::warning};
}

}  // namespace fw::EchoCancellationSectionRules
