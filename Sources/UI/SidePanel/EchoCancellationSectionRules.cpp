// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/EchoCancellationSectionRules.hpp"

#include <algorithm>

#include "FerrowaveCore/Engine/InputBridge.hpp"
#include "Foundation/Localization.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"
#include "UI/SidePanel/SidePanelRules.hpp"

namespace fw::EchoCancellationSectionRules {
namespace {

// An unknown source and a source without a choice look the same here: both mean the standard
// output.
std::optional<std::string> chosenOutput(const PatchSnapshot& patch, const std::string& uid) {
    const PatchEndpoint* source = patch.source(uid);
    return source ? source->echoOutputUID : std::nullopt;
}

}  // namespace

bool enabled(const PatchSnapshot& patch, const std::string& uid) {
    const PatchEndpoint* source = patch.source(uid);
    return source && source->echoCancelEnabled;
}

// Keeps the hardware's order. Outputs whose uid starts with "FW-" and the bridge's clock master
// are not offered.
std::vector<AudioDevice> candidates(const PatchSnapshot& patch) {
    std::vector<AudioDevice> result;
    for (const auto& device : patch.hardware.outputs())
        if (!device.uid.starts_with("FW-") && device.uid != InputBridge::clockMasterUID) result.push_back(device);
    return result;
}

// The dash stays in the brackets when there is no default output or its uid matches no output
// device.
std::string standardLabel(const PatchSnapshot& patch) {
    std::string name = "\u2013";
    if (patch.defaultOutputUID)
        if (const AudioDevice* device = patch.outputDevice(*patch.defaultOutputUID)) name = device->name;
    return localizedFormat("Standard-Ausgabe (%s)", name);
}

// The standard entry comes first, marked by an empty value. A chosen output that is not among the
// candidates is appended, so the picker can still show the stored choice instead of a wrong one.
std::vector<Entry> pickerEntries(const PatchSnapshot& patch, const std::string& uid) {
    std::vector<Entry> entries{{standardLabel(patch), ""}};
    const auto offered = candidates(patch);
    for (const auto& device : offered) entries.push_back({device.name, device.uid});
    const auto chosen = chosenOutput(patch, uid);
    if (chosen && std::none_of(offered.begin(), offered.end(), [&](const AudioDevice& d) { return d.uid == *chosen; }))
        entries.push_back({SidePanelRules::outputName(*chosen, patch), *chosen});
    return entries;
}

std::string shownValue(const PatchSnapshot& patch, const std::string& uid) {
    return chosenOutput(patch, uid).value_or("");
}

// The order of the checks decides which message wins. The voice warning comes first and shows even
// while the patch is stopped, so the user can pick another output before starting. Only a running
// patch can report "Aktiv" or the missing output. A uid without an echo entry is treated as a
// default-constructed state.
Status status(const PatchSnapshot& patch, const std::string& uid) {
    const auto echo = patch.echo.find(uid);
    const PatchSnapshot::Echo state = echo == patch.echo.end() ? PatchSnapshot::Echo{} : echo->second;
    if (state.wouldCancelVoice)
        return {localized("Dieses Mikro läuft selbst über diese Boxen. Dann würde auch deine Stimme entfernt."),
                Tone::warning};
    if (!patch.running) return {localized("Wird aktiv, sobald das Gerät läuft."), Tone::secondary};
    if (state.active) return {localized("Aktiv"), Tone::running};
    return {localized("Boxen-Ausgang nicht gefunden — das Mikro läuft unverändert."), Tone::warning};
}

}  // namespace fw::EchoCancellationSectionRules
