// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>

namespace fw {

struct PatchSnapshot;

/// How the lanes of a patch's own virtual device are named on screen. Lane p is channel pair p
/// (channels 2p+1 and 2p+2) of the device "FW-<patch id>".
namespace LaneNames {

/// The lane's name: its custom name, trimmed and upper-cased ("ß" becomes "SS"); else "STREAM-MIX" for
/// lane 0 and "SPUR <p+1>" for the others. Never the store's "Kanal 1 & 2".
std::string displayName(const PatchSnapshot& patch, int pair);
/// The custom name upper-cased as shown; the same rule as displayName without the store.
std::string displayName(const std::string& customName, int pair);
/// Where the lane goes: "→ OBS · KANAL 1 & 2" for lane 0, "→ DAW · KANAL <2p+1> & <2p+2>" for the
/// others, whatever its name.
std::string destinationText(int pair);
/// The band's second line: "SPUR <p+1>", lane 0 too.
std::string numberText(int pair);
/// What a rename starts from: the custom name as stored, or nothing.
std::string renameSeed(const PatchSnapshot& patch, int pair);

}  // namespace LaneNames
}  // namespace fw
