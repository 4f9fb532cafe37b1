// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/MenuBarPatchRow.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "App/PatchModel/GainTaper.hpp"
#include "App/PatchModel/PatchChange.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/MenuBar/MenuBarEndpointRow.hpp"
#include "UI/MenuBar/MenuBarGroupRow.hpp"
#include "UI/MenuBar/MenuBarItems.hpp"
#include "UI/MenuBar/MenuBarMeter.hpp"
#include "UI/MenuBar/MenuBarRules.hpp"
#include "UI/MenuBar/PanelButton.hpp"
#include "UI/MenuBar/PanelStyle.hpp"
#include "UI/Meters/HeldGain.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

using MenuBarRules::Role;

// The header's gap between its parts, and the widths of its name's and its percentage's text.
constexpr int kGap = 10;
// Serves both as the label's fixed width and as the width its text is elided to in
// refreshHeader(). The two must stay equal, or names are cut too early or clipped without an
// ellipsis.
constexpr int kNameWidth = 74;
// Fixed, so that going from "5%" to "100%" doesn't change the width of the meter, the header part
// that takes the remaining room.
constexpr int kPercentWidth = 38;

// The unfolded lists: the sources, the outputs other than the patch's own device, and that device.
struct Lists {
    std::vector<MenuBarItem> sources;
    std::vector<MenuBarItem> outputs;
    std::optional<PatchEndpoint> own;
};

// Sorts the store's sinks by uid: the first one carrying the patch's own device uid becomes `own`,
// a further one with that uid is dropped, and the rest keep their order. Sinks A, own, B give
// outputs A, B and `own` apart. The outputs are grouped only after this split, so the own device
// isn't among the endpoints handed over for grouping.
Lists lists(const GraphStore& store) {
    Lists result;
    result.sources = menuBarItems(store.sources(), store.linkGroups(), LinkGroup::Kind::source);
    const std::string own = store.ownDeviceUID();
    std::vector<PatchEndpoint> outputs;
    for (const PatchEndpoint& sink : store.sinks()) {
        if (sink.uid != own)
            outputs.push_back(sink);
        else if (!result.own)
            result.own = sink;
    }
    result.outputs = menuBarItems(outputs, store.linkGroups(), LinkGroup::Kind::sink);
    return result;
}

}  // namespace

// Builds the header parts with empty looks and texts and leaves filling them to refreshHeader().
// The row keeps a reference to the store, which must therefore outlive it.
MenuBarPatchRow::MenuBarPatchRow(GraphStore& store, bool expanded, std::function<void()> onToggleExpand, QWidget* parent)
    : QWidget(parent), store_(store), expanded_(expanded), onToggleExpand_(std::move(onToggleExpand)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 8, 14, 8);
    header->setSpacing(kGap);
    chevron_ = new PanelButton({}, [this] {
        // The local copy keeps the callable alive until the call returns, even if the call ends
        // the member it came from. Nothing after the call may touch `this`.
        const auto toggle = onToggleExpand_;  // the panel may lay this row out anew
        if (toggle) toggle();
    }, this);
    chevron_->setFixedSize(14, 14);
    header->addWidget(chevron_);
    icon_ = PanelStyle::symbol("waveform", 13, Color::fwMuted(), 20, this);
    header->addWidget(icon_);
    name_ = PanelStyle::label({}, FerrowaveBrand::sans(12, QFont::Medium), Color::fwPaper(), this);
    name_->setFixedWidth(kNameWidth);
    header->addWidget(name_);
    // Computes the model from the store's present state and shownGain(), so a previewed gain moves
    // the fader line before it is stored. Previewing and storing stay separate store calls. The
    // taper is looked up inside `gainAt` rather than captured, so a drag uses the setting in force
    // at that moment.
    meter_ = new MenuBarMeter(store_.levels(), 13, [this](const LevelModel& levels) {
        auto model = MenuBarRules::patchMeter(MenuBarRules::outputActivity(levels), store_.isRunning(),
                                              store_.outputMuted(), shownGain(), GainTaper::isLinear());
        bindHeldGain(
            model, store_, gainPreview_, [this] { refreshHeader(); },
            {.gainAt = [](double p) { return MenuBarRules::gain(p, GainTaper::isLinear()); },
             .preview = [](GraphStore& s,
                           float gain) { s.preview({.of = GraphStore::Preview::Of::output, .gain = gain}); },
             .store = [](GraphStore& s, float gain) { s.setOutputGain(gain); }});
        return model;
    }, this);
    header->addWidget(meter_, 1);
    percent_ = PanelStyle::label({}, FerrowaveBrand::mono(10.5, QFont::Medium), Color::withOpacity(Color::fwPaper(), 0.8), this);
    percent_->setFixedWidth(kPercentWidth);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header->addWidget(percent_);
    // The click changes only the store; the new look comes back through apply() when a change
    // names outputMuted. The power button works the same way with `running`.
    speaker_ = new PanelButton({}, [this] { store_.setOutputMuted(!store_.outputMuted()); }, this);
    speaker_->setFixedSize(18, 18);
    header->addWidget(speaker_);
    power_ = new PanelButton({}, [this] { store_.toggleRun(); }, this);
    power_->setFixedSize(22, 22);
    header->addWidget(power_);
    column->addLayout(header);

    // Must follow the creation of every header part, since refreshHeader() dereferences them all.
    refreshHeader();
    rebuildUnfolded();
    // Connected last, so apply() can't meet a half-built row. `changed_` is also the last member
    // declared and thus the first destroyed, before the row lists and the member map that apply()
    // reads.
    changed_ = store_.changed.connect([this](const PatchChange& change) { apply(change); });
}

MenuBarPatchRow::~MenuBarPatchRow() = default;

// Doesn't call the toggle callback, so the panel can set the state from within that callback
// without a loop. An unchanged state returns early and keeps the existing rows, along with any
// gesture on them.
void MenuBarPatchRow::setExpanded(bool expanded) {
    if (expanded == expanded_) return;
    expanded_ = expanded;
    refreshHeader();
    rebuildUnfolded();
}

void MenuBarPatchRow::apply(const PatchChange& change) {
    using Property = PatchChange::Property;
    const auto any = [&change](std::initializer_list<Property> properties) {
        for (const Property p : properties)
            if (change.contains(p)) return true;
        return false;
    };
    if (any({Property::name, Property::iconName, Property::outputGain, Property::outputMuted, Property::running}))
        refreshHeader();
    // A folded row can ignore changes to its entries: unfolding builds them from the store's state
    // at that time.
    if (!expanded_) return;
    if (rearranges(change)) {
        // The new rows are created from the current store, so the refreshes below would only
        // repeat work on them.
        rebuildUnfolded();
        return;
    }
    // Meters rest while the patch is stopped, and names come from the device lists: both touch every row.
    const bool all = any({Property::running, Property::inputs, Property::outputs});
    for (MenuBarGroupRow* row : groupRows_)
        if (all || change.linkGroups.updated.contains(row->groupID())) row->refresh();
    for (MenuBarEndpointRow* row : endpointRows_) {
        // The role decides which set is searched, so a changed source doesn't refresh an output
        // row that has the same uid. Outputs also listen to their controls, because their fader
        // may stand for the device's own volume.
        const bool named = row->role() == Role::source
                               ? change.sources.updated.contains(row->uid())
                               : change.sinks.updated.contains(row->uid()) || change.outputControls.contains(row->uid());
        if (all || named) row->refresh();
    }
}

// Compares each updated group with the members recorded at the last layout, order included. A
// group laid out with {a, b} that now holds {a, b, c} or {b, a} forces a new layout; one whose
// gain alone changed still matches and is refreshed in place.
bool MenuBarPatchRow::rearranges(const PatchChange& change) const {
    if (change.sources.reordered() || change.sinks.reordered() || change.linkGroups.reordered()) return true;
    for (const UUID& id : change.linkGroups.updated) {
        const auto shown = groupMembers_.find(id);
        const auto& groups = store_.linkGroups();
        const auto group = std::find_if(groups.begin(), groups.end(), [&id](const LinkGroup& g) { return g.id == id; });
        // A group not shown may have gained its first member in the list; one shown may have lost members.
        if (group == groups.end() || shown == groupMembers_.end() || group->memberUIDs != shown->second) return true;
    }
    return false;
}

float MenuBarPatchRow::shownGain() const { return gainPreview_.value_or(store_.outputGain()); }

// Takes everything from the store and the preview, so it can be called after any change, however
// often, without knowing what changed.
void MenuBarPatchRow::refreshHeader() {
    ++headerRefreshes_;
    const bool running = store_.isRunning();
    const bool muted = store_.outputMuted();
    // The symbol is turned rather than exchanged: 90 degrees clockwise makes the right-pointing
    // chevron point down.
    chevron_->setLook({.symbol = "chevron.right", .symbolSize = 9, .symbolRotation = expanded_ ? 90.0 : 0.0,
                       .color = Color::fwMuted()});
    PanelStyle::setSymbol(*icon_, store_.iconName(), 13, running ? Color::fwAccent() : Color::fwMuted());
    PanelStyle::setElidedText(*name_, qs(store_.name()), kNameWidth);
    // Shows the fader's position, not the gain: with the cubic taper a gain of 0.125 stands at 0.5
    // and reads "50%", with the linear one it reads "13%" or "12%" by rounding.
    percent_->setText(qs(MenuBarRules::percentText(MenuBarRules::position(shownGain(), GainTaper::isLinear()))));
    // Symbol and colour tell the present state, the tooltip what a click will do.
    speaker_->setLook({.symbol = muted ? "speaker.slash.fill" : "speaker.wave.2",
                       .symbolSize = 10.5,
                       .color = muted ? Color::fwAlert() : Color::fwMuted(),
                       .toolTip = muted ? uiText("Ton an") : uiText("Stummschalten")});
    const QColor power = running ? Color::fwRun() : Color::fwMuted();
    power_->setLook({.symbol = "power",
                     .symbolSize = 11,
                     .color = power,
                     .border = PanelButton::Border::circle,
                     .borderColor = power,
                     .borderWidth = 1.2,
                     .toolTip = running ? uiText("Gerät stoppen — Apps bleiben stumm") : uiText("Gerät starten")});
    meter_->refresh();
}

// Throws the whole unfolded area away and builds it from the store. The row lists and the member
// map are emptied together with it, since they describe the old widgets.
void MenuBarPatchRow::rebuildUnfolded() {
    // Rows may be gone while one of them still runs its own gesture: they leave after it.
    if (unfolded_) {
        // Deletion waits for the event loop; hiding takes the old area out of sight and out of the
        // layout's space at once, so it doesn't show beside its replacement.
        unfolded_->hide();
        unfolded_->deleteLater();
        unfolded_ = nullptr;
    }
    sectionLabels_.clear();
    groupRows_.clear();
    endpointRows_.clear();
    groupMembers_.clear();
    if (!expanded_) return;
    ++layouts_;

    unfolded_ = new QWidget(this);
    auto* area = new QVBoxLayout(unfolded_);
    area->setContentsMargins(34, 0, 14, 8);
    area->setSpacing(4);
    const Lists shown = lists(store_);
    const auto sections = MenuBarRules::sections(!shown.sources.empty(), !shown.outputs.empty(), shown.own.has_value());
    // Captions are handed out by position. The three blocks below must therefore test the same
    // conditions in the same order as MenuBarRules::sections(): without sources, the first caption
    // taken is the outputs' and the second the own device's. A mismatch would mislabel a section
    // or read past the end.
    std::size_t next = 0;
    const auto caption = [&] {
        const MenuBarRules::Section& section = sections[next++];
        if (section.topInset > 0) area->addSpacing(section.topInset);
        QLabel* label = PanelStyle::sectionLabel(qs(section.label), unfolded_);
        sectionLabels_.push_back(label);
        area->addWidget(label);
    };
    const auto addItems = [&](const std::vector<MenuBarItem>& items, Role role) {
        for (const MenuBarItem& item : items) {
            if (!item.isGroup()) {
                // An item outside a group stands for one endpoint, so its list must not be empty
                // here.
                auto* row = new MenuBarEndpointRow(store_, item.endpoints.front().uid, role, unfolded_);
                endpointRows_.push_back(row);
                area->addWidget(row);
                continue;
            }
            auto* group = new MenuBarGroupRow(store_, item.group->id, unfolded_);
            groupRows_.push_back(group);
            // Records the same field that rearranges() compares later, rather than the endpoints
            // shown, so both sides always hold like data.
            groupMembers_[item.group->id] = item.group->memberUIDs;
            area->addWidget(group);
            for (const PatchEndpoint& member : item.endpoints) {
                auto* row = new MenuBarEndpointRow(store_, member.uid, role, unfolded_);
                row->setContentsMargins(14, 0, 0, 0);
                endpointRows_.push_back(row);
                area->addWidget(row);
            }
        }
    };
    if (!shown.sources.empty()) {
        caption();
        addItems(shown.sources, Role::source);
    }
    if (!shown.outputs.empty()) {
        caption();
        addItems(shown.outputs, Role::sink);
    }
    if (shown.own) {
        caption();
        // Wrapped as an item without a group, the device goes through the same path as the others
        // and gets a plain, unindented row.
        addItems({MenuBarItem{.endpoints = {*shown.own}}}, Role::sink);
    }
    // The constructor's column already holds the header, so the area lands beneath it.
    layout()->addWidget(unfolded_);
}

}  // namespace fw
