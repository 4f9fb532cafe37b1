// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/PatchHardware.hpp"

#include <utility>

namespace fw {
namespace {

// Looks up and edits the per-uid control maps through two templates shared by the output and input
// sides. Reads give a pointer into the map, or a copy that is all unknown when there is no entry;
// edits report whether anything changed.
template <typename Controls>
const Controls* entry(const std::map<std::string, Controls, std::less<>>& all, std::string_view uid) {
    // The maps' transparent `std::less<>` lets a string_view be looked up without building a
    // string.
    const auto found = all.find(uid);
    return found == all.end() ? nullptr : &found->second;
}

template <typename Controls>
bool editEntry(std::map<std::string, Controls, std::less<>>& all, const std::string& uid,
               const std::function<void(Controls&)>& edit) {
    const auto found = all.find(uid);
    Controls after = found == all.end() ? Controls{} : found->second;
    // Edits a copy, so the old value is still there to compare with; `edit` must not itself erase
    // this entry, as `found` is used afterwards.
    edit(after);
    // A missing entry counts as all unknown, so leaving it so is no change, and the erase below
    // always has a real entry. Clearing a lone volume of 0.5 erases the entry and returns true.
    if (found == all.end() ? after == Controls{} : after == found->second) return false;
    // An entry with nothing known is no entry: a uid the patch has never heard of.
    if (after == Controls{})
        all.erase(found);
    else
        all[uid] = std::move(after);
    return true;
}

}  // namespace

const OutputControls* PatchHardware::outputControls(std::string_view uid) const { return entry(outputControls_, uid); }

const InputControls* PatchHardware::inputControls(std::string_view uid) const { return entry(inputControls_, uid); }

OutputControls PatchHardware::outputControlsOf(std::string_view uid) const {
    const OutputControls* known = outputControls(uid);
    return known ? *known : OutputControls{};
}

InputControls PatchHardware::inputControlsOf(std::string_view uid) const {
    const InputControls* known = inputControls(uid);
    return known ? *known : InputControls{};
}

bool PatchHardware::editOutputControls(const std::string& uid, const std::function<void(OutputControls&)>& edit) {
    return editEntry(outputControls_, uid, edit);
}

bool PatchHardware::editInputControls(const std::string& uid, const std::function<void(InputControls&)>& edit) {
    return editEntry(inputControls_, uid, edit);
}

}  // namespace fw
