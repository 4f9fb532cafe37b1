// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/SystemOutputRules.hpp"

#include <QString>
#include <algorithm>

#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"

namespace fw::SystemOutputRules {

// Turns devices and receivers into what the output row shows, through functions that depend on
// their arguments alone. lists() serves both the menu and the dialog: its AirPlay list is what
// unlistedReceivers() compares with, and its candidates come back to newGroup() together with the
// ticks.
Lists lists(const std::vector<AudioDevice>& outputs) {
    Lists result;
    for (const AudioDevice& device : outputs) {
        if (device.isOutputGroup())
            result.groups.push_back(device);
        else if (device.isAirPlay())
            result.airPlay.push_back(device);
        else
            result.plain.push_back(device);
        // Decided apart from the sorting above: an AirPlay speaker that is not virtual is in both
        // airPlay and candidates, while a virtual device can be in plain without being a
        // candidate.
        if (!device.isOutputGroup() && !device.isVirtual()) result.candidates.push_back(device);
    }
    return result;
}

std::vector<AirPlayReceivers::Receiver> unlistedReceivers(const std::vector<AirPlayReceivers::Receiver>& receivers,
                                                          const std::vector<AudioDevice>& airPlayDevices) {
    std::vector<AirPlayReceivers::Receiver> result;
    for (const auto& receiver : receivers) {
        bool listed = false;
        // The device's name may be longer than the receiver's: "Studio" counts as listed when a
        // device is called "studio (AirPlay)".
        for (const AudioDevice& device : airPlayDevices)
            listed = listed || qs(device.name).contains(qs(receiver.name), Qt::CaseInsensitive);
        if (!listed) result.push_back(receiver);
    }
    return result;
}

std::string label(const std::vector<AudioDevice>& outputs, const std::optional<std::string>& defaultUID) {
    // A default that is set but matches no listed uid falls through to the dash as well.
    if (defaultUID)
        for (const AudioDevice& device : outputs)
            if (device.uid == *defaultUID) return device.name;
    return "—";
}

// 3 candidates give 24 * 3 + 30 = 102; 10 give 270, and so do 12.
int accessoryHeight(int candidates) { return 24 * std::min(candidates, visibleCandidates) + 30; }

std::optional<NewGroup> newGroup(const std::string& typedName, const std::vector<AudioDevice>& candidates,
                                 const std::vector<bool>& ticked) {
    NewGroup group{.name = typedName.empty() ? localized("Ausgabe-Gruppe") : typedName};
    // Ends at the shorter of the two lists. Ticks of true, false, true yield the uids of
    // candidates 0 and 2.
    for (std::size_t i = 0; i < candidates.size() && i < ticked.size(); ++i)
        if (ticked[i]) group.deviceUIDs.push_back(candidates[i].uid);
    if (group.deviceUIDs.empty()) return std::nullopt;
    return group;
}

}  // namespace fw::SystemOutputRules
