// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/PatchModel/ElementRef.hpp"
#include "App/PatchModel/PatchEndpoint.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "FerrowaveCore/Devices/AudioProcessLister.hpp"

class QMenu;

namespace fw {

class AirPlayTargetsModel;
class PatchViewFeed;

/// One entry of an add menu: its text, symbol or device label, whether it can be chosen, and what
/// choosing it does.
struct AddMenuItem {
    std::string text;
    std::optional<std::string> symbol;
    /// Shown as the device's menu label (its direction's symbol, the other's dimmed, its name).
    std::optional<AudioDevice> device;
    bool deviceIsInput = false;
    bool enabled = true;
    std::function<void()> action;
};

struct AddMenuSection {
    std::string title;
    std::vector<AddMenuItem> items;
};

using AddMenu = std::vector<AddMenuSection>;

/// The AirPlay speakers the network offers, as the target menu shows them.
struct AirPlayMenuChoices {
    struct Receiver {
        std::string deviceID;
        std::string name;
        std::optional<std::string> model;
        /// Why the speaker cannot be used ("braucht Kopplung (HomePod)", …); none when it can.
        std::optional<std::string> unsupportedReason;
    };
    /// The search has been started.
    bool started = false;
    std::vector<Receiver> receivers;
    /// Starts the search (once).
    std::function<void()> start;
};

/// The "+" menus that add a source, a target or a chain to a patch. Each entry calls one operation of the
/// patch's store and then reports the element whose card the addition made (a source, an output, a lane,
/// a chain), so the host can place it. The element is reported even when the store refused the addition
/// (a loopback device that would feed the patch back into itself, a lane the device has no room for):
/// the store's error text tells the user, and placing a card that is not there changes nothing. The
/// lists are computed from the feed's snapshot each time a menu opens.
/// Thread: main queue.
namespace AddMenus {

using OnAdded = std::function<void(const ElementRef& card)>;

/// A program offered as a source: the processes of one program folded under its owner.
struct AppEntry {
    std::string bundleID;
    std::string name;
    bool audioActive = false;

    friend bool operator==(const AppEntry&, const AppEntry&) = default;
};

/// The programs not yet sources, each once under its owning program, playing ones first, then by name.
std::vector<AppEntry> availableApps(const std::vector<AudioProcessInfo>& processes,
                                    const std::vector<PatchEndpoint>& sources);

/// "System", "Hardware-Eingänge" (never the patch's own device: it would hear itself), "Programm-Audio".
AddMenu sourceMenu(PatchViewFeed& feed, OnAdded onAdded);
/// The receivers `model` lists now, whether it was started, and its start() as the search.
AirPlayMenuChoices airPlayChoices(AirPlayTargetsModel& model);
/// "Ausgang (Hardware)", "AirPlay", "Dado (nach draußen: OBS/DAW)".
AddMenu targetMenu(PatchViewFeed& feed, const AirPlayMenuChoices& airPlay, OnAdded onAdded);

/// Whether a chain added in column `column` is woven into the lane of that number: the columns below
/// the own device's pair count stand over its lanes.
bool weavesIntoLane(int column, int pairCount);
/// "Filter": an empty chain or the voice chain; the chain just added is reported.
AddMenu chainMenu(PatchViewFeed& feed, OnAdded onAdded);
/// Where the chain menu of column `column` puts the chain it added: in that column and, over a lane, woven
/// into it (`GraphStore::weaveChain`).
void placeChain(PatchViewFeed& feed, const UUID& chainID, int column);

/// Puts the sections into a menu: titled sections, disabled entries, symbols and device labels.
void fill(QMenu& menu, const AddMenu& sections);

}  // namespace AddMenus
}  // namespace fw
