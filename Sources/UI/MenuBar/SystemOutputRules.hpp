// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "UI/MenuBar/AirPlayReceivers.hpp"

/// The system output row's rules without a screen: how its menu sorts the output devices, which
/// receivers it offers to connect, its label, and what the new-group dialog creates.
/// Thread: main queue.
namespace fw::SystemOutputRules {

/// The outputs in the system's order, sorted into the menu's lists (each keeps that order).
struct Lists {
    /// Neither an output group nor AirPlay (virtual and other aggregate devices included).
    std::vector<AudioDevice> plain;
    std::vector<AudioDevice> groups;
    std::vector<AudioDevice> airPlay;
    /// What a new group may hold: no output group and no virtual device.
    std::vector<AudioDevice> candidates;
};
Lists lists(const std::vector<AudioDevice>& outputs);

/// The receivers whose name no AirPlay device's name contains (ignoring case): found on the network,
/// not yet an output of the system.
std::vector<AirPlayReceivers::Receiver> unlistedReceivers(const std::vector<AirPlayReceivers::Receiver>& receivers,
                                                          const std::vector<AudioDevice>& airPlayDevices);

/// The menu's title: the default output's name, "—" when there is none or it is not listed.
std::string label(const std::vector<AudioDevice>& outputs, const std::optional<std::string>& defaultUID);

/// The new-group dialog's accessory: 240 wide and 24 per candidate + 30 high. Beyond
/// `visibleCandidates` the list scrolls inside that height, so the dialog stays on the screen.
inline constexpr int accessoryWidth = 240;
inline constexpr int visibleCandidates = 10;
int accessoryHeight(int candidates);

/// What a confirmed dialog creates: the name as typed ("Ausgabe-Gruppe" when empty) and the ticked
/// candidates' uids in candidate order; nothing without a ticked candidate.
struct NewGroup {
    std::string name;
    std::vector<std::string> deviceUIDs;
    friend bool operator==(const NewGroup&, const NewGroup&) = default;
};
std::optional<NewGroup> newGroup(const std::string& typedName, const std::vector<AudioDevice>& candidates,
                                 const std::vector<bool>& ticked);

}  // namespace fw::SystemOutputRules
