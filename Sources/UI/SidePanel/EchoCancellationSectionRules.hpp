// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "FerrowaveCore/Devices/AudioDevice.hpp"

namespace fw {

struct PatchSnapshot;

/// The rules of a microphone's echo-cancellation section without a screen: the outputs it offers as
/// the reference, what its picker shows, and the status line. They read the patch as a snapshot shows it.
/// Thread: main queue.
namespace EchoCancellationSectionRules {

/// The source's switch: on when the first source with the uid has echo cancellation on.
bool enabled(const PatchSnapshot& patch, const std::string& uid);
/// The output devices that can be the reference, in the store's order: neither a patch's own virtual
/// device ("FW-…") nor the driver's clock device.
std::vector<AudioDevice> candidates(const PatchSnapshot& patch);
/// "Standard-Ausgabe (<name>)": the default output's name among the store's outputs, else "–".
std::string standardLabel(const PatchSnapshot& patch);

struct Entry {
    std::string label;
    /// The output's uid; empty for the standard entry (follow the system's default).
    std::string value;
    friend bool operator==(const Entry&, const Entry&) = default;
};
/// The picker's entries: the standard one, each candidate, and the chosen output when it is none of
/// them (unplugged), named as the inspector names outputs.
std::vector<Entry> pickerEntries(const PatchSnapshot& patch, const std::string& uid);
/// The value of the entry the picker shows: the chosen output, else the standard entry's.
std::string shownValue(const PatchSnapshot& patch, const std::string& uid);

enum class Tone { warning, secondary, running };
struct Status {
    std::string text;
    Tone tone;
    friend bool operator==(const Status&, const Status&) = default;
};
/// The status line: the voice warning, waiting for the patch to run, "Aktiv" while the running engine
/// cancels on this microphone, else the reference was not found; the first that holds.
Status status(const PatchSnapshot& patch, const std::string& uid);

}  // namespace EchoCancellationSectionRules
}  // namespace fw
