// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Menus/AddMenus.hpp"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>
#include <algorithm>
#include <fmt/printf.h>
#include <map>

#include "App/AirPlay/AirPlayTargetsModel.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "FerrowaveCore/AirPlay/AirPlayTarget.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/TextCompare.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Icons/DeviceMenuLabel.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/Symbols/Symbols.hpp"

namespace fw::AddMenus {
namespace {

/// The most lanes the own device carries.
constexpr int laneLimit = 8;

bool hasUID(const std::vector<PatchEndpoint>& list, const std::string& uid) {
    return std::any_of(list.begin(), list.end(), [&](const PatchEndpoint& e) { return e.uid == uid; });
}

/// Runs the store's operation, then reports the card's element. The store may refuse (and says why in its
/// error text); the element is reported all the same, the host's placing of a card that is not there is void.
std::function<void()> adding(std::function<void()> operation, OnAdded onAdded, ElementRef card) {
    // Everything is captured by value because the action runs long after the menu was put
    // together. The card's reference is fixed at building time; the operation runs first, so that
    // onAdded can already find the card.
    return [operation = std::move(operation), onAdded = std::move(onAdded), card = std::move(card)] {
        operation();
        if (onAdded) onAdded(card);
    };
}

// A greyed row without an action, used for empty sections and for receivers that cannot be used;
// fill() connects nothing to it.
AddMenuItem disabled(std::string text) { return {.text = std::move(text), .enabled = false}; }

/// A menu entry showing a device's label: hover-highlighted like the menu's own entries, chosen by a
/// click, which closes the menu.
class DeviceEntry final : public QWidget {
public:
    DeviceEntry(const AudioDevice& device, bool input, QAction& action, QWidget* parent)
        : QWidget(parent), action_(action) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 3, 14, 3);
        row->addWidget(new DeviceMenuLabel(device, input ? DeviceMenuLabel::Direction::input
                                                         : DeviceMenuLabel::Direction::output, this));
        // Makes entering and leaving repaint the row, so paintEvent can test the pointer's
        // position again and draw or drop the highlight.
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!underMouse()) return;
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Highlight));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Letting go outside the row chooses nothing, so a press can be taken back by dragging off
        // it.
        if (!rect().contains(event->position().toPoint())) return;
        // Close first: the entry's action may change what the menu shows.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* menu = qobject_cast<QMenu*>(w)) menu->close();
        // Closing a menu that deletes itself only queues the deletion, so this row and its action
        // still exist here.
        action_.trigger();
    }

private:
    // The action takes ownership of this widget in fill() through setDefaultWidget, so the
    // reference holds for the widget's lifetime.
    QAction& action_;
};

}  // namespace

// Folds the processes of one program into a single entry. A process counts under its owner's
// bundle ID if it has one, else under its own, and is skipped with neither. Two processes of one
// owner, a silent "Helper" without an owner name and an active one whose owner name is "Player",
// become one active entry "Player".
std::vector<AppEntry> availableApps(const std::vector<AudioProcessInfo>& processes,
                                    const std::vector<PatchEndpoint>& sources) {
    std::vector<AppEntry> entries;
    // Maps a key to its index in `entries`. The indices hold because entries are only appended or
    // replaced in place during the loop.
    std::map<std::string, std::size_t> byKey;
    for (const auto& process : processes) {
        const std::optional<std::string>& key = process.ownerBundleID ? process.ownerBundleID : process.bundleID;
        if (!key) continue;
        const auto known = byKey.find(*key);
        AppEntry entry{*key, process.name, process.audioActive};
        if (known != byKey.end()) {
            // Keeps the name found so far, so a later helper does not rename the program; only an
            // owner name, checked below, replaces it. One active process is enough to mark the
            // entry active.
            entry.name = entries[known->second].name;
            entry.audioActive = entry.audioActive || entries[known->second].audioActive;
        }
        if (process.ownerName) entry.name = *process.ownerName;
        if (known != byKey.end()) {
            entries[known->second] = std::move(entry);
        } else {
            byKey.emplace(*key, entries.size());
            entries.push_back(std::move(entry));
        }
    }
    // Waits until the loop is done, since erasing earlier would shift the indices kept in byKey.
    std::erase_if(entries, [&](const AppEntry& e) { return hasUID(sources, e.bundleID); });
    // Active programs come first, then names in order without regard to case; entries that compare
    // equal keep the order of the process list.
    std::stable_sort(entries.begin(), entries.end(), [](const AppEntry& a, const AppEntry& b) {
        if (a.audioActive != b.audioActive) return a.audioActive;
        return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
    return entries;
}

AddMenu sourceMenu(PatchViewFeed& feed, OnAdded onAdded) {
    const PatchSnapshot& patch = feed.snapshot();
    GraphStore& store = feed.store();
    const std::string systemAudio(GraphStore::systemAudioUID);
    AddMenuSection system{localized("System"), {}};
    // Stays listed but greyed once its card exists, whereas devices and programs that are already
    // cards drop out of their sections.
    system.items.push_back({.text = localized("System-Audio (alles)"),
                            .symbol = "macwindow.badge.plus",
                            .enabled = !patch.source(systemAudio),
                            .action = adding([&store] { store.addSystemAudioSource(); }, onAdded, ElementRef::source(systemAudio))});

    AddMenuSection inputs{localized("Hardware-Eingänge"), {}};
    for (const auto& device : patch.hardware.inputs()) {
        // The patch's own device can appear among the inputs and is left out, so it is not offered
        // as a source of itself.
        if (patch.source(device.uid) || device.uid == patch.ownUID()) continue;
        inputs.items.push_back({.text = device.name,
                                .device = device,
                                .deviceIsInput = true,
                                .action = adding([&store, uid = device.uid] { store.addSource(uid); },
                                                 onAdded, ElementRef::source(device.uid))});
    }
    if (inputs.items.empty()) inputs.items.push_back(disabled(localized("Alle Eingänge sind schon Karten")));

    AddMenuSection programs{localized("Programm-Audio"), {}};
    for (const auto& app : availableApps(patch.hardware.availableProcesses(), patch.sources)) {
        programs.items.push_back(
            {.text = app.name,
             .symbol = app.audioActive ? std::optional<std::string>("waveform") : std::nullopt,
             .action = adding([&store, app] { store.addAppSource(app.bundleID, app.name); }, onAdded, ElementRef::source(app.bundleID))});
    }
    if (programs.items.empty()) programs.items.push_back(disabled(localized("Keine laufenden Apps — ↻ oben aktualisiert")));
    return {std::move(system), std::move(inputs), std::move(programs)};
}

// Copies the model's state into plain values, so targetMenu needs no model. Only `start` still
// refers to the model, which therefore has to outlive the choices and any menu made from them.
AirPlayMenuChoices airPlayChoices(AirPlayTargetsModel& model) {
    AirPlayMenuChoices choices{.started = model.started(), .start = [&model] { model.start(); }};
    for (const auto& endpoint : model.endpoints())
        choices.receivers.push_back({endpoint.info.deviceID, endpoint.info.name, endpoint.info.model,
                                     AirPlayTargetsModel::unsupportedReason(endpoint)});
    return choices;
}

AddMenu targetMenu(PatchViewFeed& feed, const AirPlayMenuChoices& airPlay, OnAdded onAdded) {
    const PatchSnapshot& patch = feed.snapshot();
    GraphStore& store = feed.store();
    AddMenuSection outputs{localized("Ausgang (Hardware)"), {}};
    for (const auto& device : patch.hardware.outputs()) {
        if (patch.sink(device.uid)) continue;
        outputs.items.push_back({.text = device.name,
                                 .device = device,
                                 .action = adding([&store, uid = device.uid] { store.addSink(uid); },
                                                  onAdded, ElementRef::output(device.uid))});
    }
    if (outputs.items.empty()) outputs.items.push_back(disabled(localized("Alle Ausgänge sind schon Karten")));

    AddMenuSection speakers{localized("AirPlay"), {}};
    // Until the search has been started, this row offers to start it. It adds no card, so its
    // action is not wrapped in adding().
    if (!airPlay.started) {
        speakers.items.push_back({.text = localized("AirPlay-Lautsprecher suchen … (fragt nach „Lokales Netzwerk“)"),
                                  .symbol = "wifi",
                                  .action = airPlay.start});
    }
    std::vector<AirPlayMenuChoices::Receiver> candidates;
    // Sinks are looked up by the ID derived from the receiver's device ID, not by the device ID
    // itself; the new card's reference below uses the same derived ID.
    for (const auto& receiver : airPlay.receivers)
        if (!patch.sink(AirPlayTarget::uid(receiver.deviceID))) candidates.push_back(receiver);
    if (airPlay.started && candidates.empty())
        speakers.items.push_back(disabled(localized("Keine AirPlay-Lautsprecher im Netz")));
    for (const auto& receiver : candidates) {
        // A receiver that cannot be used stays visible, greyed and with its reason.
        if (receiver.unsupportedReason) {
            speakers.items.push_back(disabled(receiver.name + " — " + *receiver.unsupportedReason));
            continue;
        }
        const std::string uid = AirPlayTarget::uid(receiver.deviceID);
        speakers.items.push_back(
            {.text = receiver.model ? receiver.name + " · " + *receiver.model : receiver.name,
             .symbol = "airplay.audio",
             .action = adding([&store, receiver] { store.addAirPlaySink(receiver.deviceID, receiver.name); },
                              onAdded, ElementRef::output(uid))});
    }

    // The next lane of the patch's own device: channels 2n+1 and 2n+2.
    const std::string own = patch.ownUID();
    // The lane count is also the zero-based index of the next lane. With 2 lanes the entry reads
    // channels 5 and 6, sets the count to 3 and reports lane 2. Without an own sink one lane is
    // assumed. The last lane on offer is the one for channels 15 and 16, at a count of 7.
    const int lanes = patch.ownSink() ? patch.ownSink()->pairCount : 1;
    AddMenuSection lane{localized("Dado (nach draußen: OBS/DAW)"), {}};
    lane.items.push_back(
        {.text = fmt::sprintf(localized("Dado hinzufügen (Kanal %lld & %lld)"), 2LL * lanes + 1, 2LL * lanes + 2),
         .enabled = lanes < laneLimit,
         .action = adding([&store, own, lanes] { store.setSinkPairCount(own, lanes + 1); }, onAdded,
                          ElementRef::lane(lanes))});
    return {std::move(outputs), std::move(speakers), std::move(lane)};
}

// A count of 0 is treated as 1, so column 0 always belongs to a lane. With 3 lanes, columns 0 to 2
// qualify; 3 and negative ones do not.
bool weavesIntoLane(int column, int pairCount) { return column >= 0 && column < std::max(pairCount, 1); }

void placeChain(PatchViewFeed& feed, const UUID& chainID, int column) {
    GraphStore& store = feed.store();
    store.placeCard(ElementRef::chain(chainID), column);
    // The card is placed in its column in every case; only a column that belongs to a lane also
    // weaves the chain into it.
    if (weavesIntoLane(column, feed.snapshot().ownPairCount())) store.weaveChain(chainID, column);
}

AddMenu chainMenu(PatchViewFeed& feed, OnAdded onAdded) {
    GraphStore& store = feed.store();
    // The chain just added is the last one; a store that added none reports nothing.
    const auto added = [&feed, onAdded] {
        const auto& chains = feed.snapshot().chains;
        if (!chains.empty() && onAdded) onAdded(ElementRef::chain(chains.back().id));
    };
    AddMenuSection section{localized("Filter"), {}};
    section.items.push_back({.text = localized("Leerer Filter"), .action = [&store, added] {
                                 // The store call takes no ID, so the new chain's ID can be read
                                 // from the snapshot only afterwards. That is why these entries do
                                 // not use adding(), which needs the reference beforehand.
                                 store.addChain();
                                 added();
                             }});
    section.items.push_back({.text = localized("Stimm-Filter (High-Pass + Voice Isolation)"),
                             .action = [&store, added] {
                                 store.addVoiceChain();
                                 added();
                             }});
    return AddMenu{section};
}

void fill(QMenu& menu, const AddMenu& sections) {
    // An entry's "&" is text ("Kanal 3 & 4"), not the mark of a keyboard shortcut.
    const auto label = [](const std::string& text) { return qs(text).replace(QStringLiteral("&"), QStringLiteral("&&")); };
    for (const auto& section : sections) {
        menu.addSection(label(section.title));
        for (const auto& item : section.items) {
            QAction* action = nullptr;
            if (item.device) {
                // A device row is drawn by its own widget, which a plain action cannot hold; the
                // text is still set on the action.
                auto* entry = new QWidgetAction(&menu);
                entry->setText(label(item.text));
                entry->setDefaultWidget(new DeviceEntry(*item.device, item.deviceIsInput, *entry, &menu));
                menu.addAction(entry);
                action = entry;
            } else {
                action = menu.addAction(label(item.text));
                // Tinted with the menu's own text colour, so the icon matches the entries of the
                // current palette.
                if (item.symbol) action->setIcon(Symbols::icon(*item.symbol, menu.palette().color(QPalette::WindowText)));
            }
            action->setEnabled(item.enabled);
            // The action is copied into the connection, so `sections` may be a temporary that is
            // gone when the entry is chosen. With the menu as context, the connection ends when
            // the menu does.
            if (item.action) QObject::connect(action, &QAction::triggered, &menu, [run = item.action] { run(); });
        }
    }
}

}  // namespace fw::AddMenus
