// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <set>
#include <utility>

#include "App/PatchRuntime/GraphStore.hpp"

namespace fw {
namespace {

// Keeps what is known of each device's hardware controls, one record of optional fields per uid.
// Setters take a column, meaning one field across all devices, and replace it whole: a device
// absent from the given map loses that field and keeps its others. `replaceColumn` breaks the
// column into edits of single entries, which pass through `editOutputControls` or
// `editInputControls`, where a change is marked in the edit scope. The two mute setters also
// compare the column before and after, because a change there must be heard at once.
template <typename Controls, typename Value>
std::map<std::string, Value> column(const std::map<std::string, Controls, std::less<>>& all, std::optional<Value> Controls::*field) {
    std::map<std::string, Value> values;
    for (const auto& [uid, controls] : all)
        if (const auto& value = controls.*field) values.emplace(uid, *value);
    return values;
}

// Each uid's entry takes the column's value, or loses it when the column has none for it.
template <typename Controls, typename Value, typename EditEntry>
void replaceColumn(const std::map<std::string, Controls, std::less<>>& all, const std::map<std::string, Value>& values,
                   std::optional<Value> Controls::*field, EditEntry editEntry) {
    // The uids are gathered first, so that no entry is edited while the map is being walked. Both
    // sides count: with a and b known and values for b and c, a loses its value, b gets the new
    // one and c gains one.
    std::set<std::string> uids;
    for (const auto& [uid, controls] : all) uids.insert(uid);
    for (const auto& [uid, value] : values) uids.insert(uid);
    for (const auto& uid : uids) {
        const auto found = values.find(uid);
        editEntry(uid, [&](Controls& controls) {
            // Only this field is cleared or set; the rest of the record stays.
            controls.*field = found == values.end() ? std::nullopt : std::optional<Value>(found->second);
        });
    }
}

}  // namespace

// --- One entry at a time ---------------------------------------------------------------------------------

bool GraphStore::editOutputControls(const std::string& uid, const std::function<void(OutputControls&)>& edit) {
    // When the hardware state reports false, the uid is not marked and the caller gets false too.
    if (!hardware_.editOutputControls(uid, edit)) return false;
    // Written with `this->` because the parameter `edit` hides the method of the same name.
    this->edit().markOutputControls(uid);
    return true;
}

bool GraphStore::editInputControls(const std::string& uid, const std::function<void(InputControls&)>& edit) {
    if (!hardware_.editInputControls(uid, edit)) return false;
    // Marked only after the entry was really edited; `this->` again reaches the method behind the
    // parameter's name.
    this->edit().markInputControls(uid);
    return true;
}

// --- Columns ----------------------------------------------------------------------------------------------

template <typename Value>
void GraphStore::replaceOutputColumn(const std::map<std::string, Value>& values,
                                     std::optional<Value> OutputControls::*field) {
    // One scope spans the whole column, while each entry's edit opens its own within it.
    const auto scope = edit();
    replaceColumn(hardware_.outputControls(), values, field,
                  [this](const std::string& uid, const auto& change) { editOutputControls(uid, change); });
}

template <typename Value>
void GraphStore::replaceInputColumn(const std::map<std::string, Value>& values,
                                    std::optional<Value> InputControls::*field) {
    const auto scope = edit();
    replaceColumn(hardware_.inputControls(), values, field,
                  [this](const std::string& uid, const auto& change) { editInputControls(uid, change); });
}

// The map is the full picture, not an addition: a device left out of it has no known volume
// afterwards.
void GraphStore::setOutputVolumes(const Volumes& volumes) { replaceOutputColumn(volumes, &OutputControls::volume); }

// Each device's list of channel volumes is replaced as one value, not channel by channel.
void GraphStore::setOutputChannelVolumes(const std::map<std::string, std::vector<float>>& volumes) {
    replaceOutputColumn(volumes, &OutputControls::channelVolumes);
}

void GraphStore::setOutputChannelSplitSupport(const Flags& flags) {
    replaceOutputColumn(flags, &OutputControls::channelSplitSupported);
}

void GraphStore::setOutputVolumeSupport(const Flags& flags) { replaceOutputColumn(flags, &OutputControls::volumeSupported); }

void GraphStore::setOutputHWMuted(const Flags& muted) {
    const auto scope = edit();
    // A copy of the column, taken before the edits, as there would be nothing to compare with
    // later. Devices without a known mute state are left out of it, so going from unknown to false
    // counts as a change too.
    const Flags before = column(hardware_.outputControls(), &OutputControls::muted);
    replaceOutputColumn(muted, &OutputControls::muted);
    // A muted sink's routes carry nothing, whatever its device did.
    if (column(hardware_.outputControls(), &OutputControls::muted) != before && run_.engine()) run_.engine()->applyMatrixRoutes(resolveRoutes());
}

// Takes a set, so each known or named device ends with a definite yes or no, never without a
// value. With a and b known and b and c given, a becomes false, b and c true.
void GraphStore::setDdcUnreachable(const std::set<std::string>& uids) {
    const auto scope = edit();
    std::set<std::string> all = uids;
    for (const auto& [uid, controls] : hardware_.outputControls()) all.insert(uid);
    for (const auto& uid : all)
        editOutputControls(uid, [&](OutputControls& c) { c.monitorUnreachable = uids.contains(uid); });
}

void GraphStore::setInputHWVolumes(const Volumes& volumes) { replaceInputColumn(volumes, &InputControls::volume); }

void GraphStore::setInputVolumeSupport(const Flags& flags) { replaceInputColumn(flags, &InputControls::volumeSupported); }

void GraphStore::setInputHWMuted(const Flags& muted) {
    const auto scope = edit();
    // Taken before the edits for the comparison below; source gains are applied again only if the
    // mute column really differs.
    const Flags before = column(hardware_.inputControls(), &InputControls::muted);
    replaceInputColumn(muted, &InputControls::muted);
    // A muted input is silent in the patch at once.
    if (column(hardware_.inputControls(), &InputControls::muted) != before) applySourceGains();
}

void GraphStore::setInputHWMuteSupport(const Flags& flags) { replaceInputColumn(flags, &InputControls::muteSupported); }

void GraphStore::setInputPlayThru(const Flags& flags) { replaceInputColumn(flags, &InputControls::playThru); }

void GraphStore::setInputPlayThruSupport(const Flags& flags) {
    replaceInputColumn(flags, &InputControls::playThruSupported);
}

// Volume and support are separate columns: forgetting a headphone volume here leaves the known
// support as it is.
void GraphStore::setInputHeadphoneVolumes(const Volumes& volumes) {
    replaceInputColumn(volumes, &InputControls::headphoneVolume);
}

void GraphStore::setInputHeadphoneSupport(const Flags& flags) {
    replaceInputColumn(flags, &InputControls::headphoneSupported);
}

}  // namespace fw
