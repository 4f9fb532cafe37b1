// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/MenuBarPatchRow.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "App/PatchModel/GainTaper.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/MenuBar/MenuBarEndpointRow.hpp"
#include "UI/MenuBar/MenuBarGroupRow.hpp"
#include "UI/MenuBar/MenuBarItems.hpp"
#include "UI/MenuBar/MenuBarMeter.hpp"
#include "UI/MenuBar/MenuBarRules.hpp"
#include "UI/MenuBar/PanelButton.hpp"
#include "UI/MenuBar/PanelStyle.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

using MenuBarRules::Role;

// The unfolded lists: the sources, the outputs other than the patch's own device, and that device.
struct Lists {
    std::vector<MenuBarItem> sources;
    std::vector<MenuBarItem> outputs;
    std::optional<PatchEndpoint> own;
};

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

MenuBarPatchRow::MenuBarPatchRow(GraphStore& store, bool expanded, std::function<void()> onToggleExpand, QWidget* parent)
    : QWidget(parent), store_(store), expanded_(expanded), onToggleExpand_(std::move(onToggleExpand)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 8, 14, 8);
    header->setSpacing(10);
    chevron_ = new PanelButton({}, [this] {
        const auto toggle = onToggleExpand_;  // the panel may lay this row out anew
        if (toggle) toggle();
    }, this);
    chevron_->setFixedSize(14, 14);
    header->addWidget(chevron_);
    icon_ = PanelStyle::symbol("waveform", 13, Color::fwMuted(), 20, this);
    header->addWidget(icon_);
    name_ = PanelStyle::label({}, FerrowaveBrand::sans(12, QFont::Medium), Color::fwPaper(), this);
    name_->setFixedWidth(74);
    header->addWidget(name_);
    meter_ = new MenuBarMeter(store_.levels(), 13, [this](const LevelModel& levels) {
        auto model = MenuBarRules::patchMeter(MenuBarRules::outputActivity(levels), store_.isRunning(),
                                              store_.outputMuted(), store_.outputGain(), GainTaper::isLinear());
        model.onSetFrac = [this](double p) { store_.setOutputGain(MenuBarRules::gain(p, GainTaper::isLinear())); };
        model.onResetVolume = [this] { store_.setOutputGain(1); };
        return model;
    }, this);
    header->addWidget(meter_, 1);
    percent_ = PanelStyle::label({}, FerrowaveBrand::mono(10.5, QFont::Medium), Color::withOpacity(Color::fwPaper(), 0.8), this);
    percent_->setFixedWidth(38);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header->addWidget(percent_);
    speaker_ = new PanelButton({}, [this] { store_.setOutputMuted(!store_.outputMuted()); }, this);
    speaker_->setFixedSize(18, 18);
    header->addWidget(speaker_);
    power_ = new PanelButton({}, [this] { store_.toggleRun(); }, this);
    power_->setFixedSize(22, 22);
    header->addWidget(power_);
    column->addLayout(header);

    refresh();
    changed_ = store_.publishedChanged.connect([this] { refresh(); });
}

MenuBarPatchRow::~MenuBarPatchRow() = default;

void MenuBarPatchRow::setExpanded(bool expanded) {
    if (expanded == expanded_) return;
    expanded_ = expanded;
    refresh();
}

void MenuBarPatchRow::refresh() {
    refreshHeader();
    const std::string now = structure();
    if (now != structure_ || (expanded_ != (unfolded_ != nullptr))) {
        structure_ = now;
        rebuildUnfolded();
        return;
    }
    for (MenuBarGroupRow* row : groupRows_) row->refresh();
    for (MenuBarEndpointRow* row : endpointRows_) row->refresh();
}

void MenuBarPatchRow::refreshHeader() {
    const bool running = store_.isRunning();
    const bool muted = store_.outputMuted();
    chevron_->setLook({.symbol = "chevron.right", .symbolSize = 9, .symbolRotation = expanded_ ? 90.0 : 0.0,
                       .color = Color::fwMuted()});
    PanelStyle::setSymbol(*icon_, store_.iconName(), 13, running ? Color::fwAccent() : Color::fwMuted());
    PanelStyle::setElidedText(*name_, qs(store_.name()), 74);
    percent_->setText(qs(MenuBarRules::percentText(MenuBarRules::position(store_.outputGain(), GainTaper::isLinear()))));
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

std::string MenuBarPatchRow::structure() const {
    if (!expanded_) return {};
    const Lists shown = lists(store_);
    std::string text;
    const auto add = [&text](const std::vector<MenuBarItem>& items) {
        for (const MenuBarItem& item : items) {
            text += item.id() + '(';
            for (const PatchEndpoint& e : item.endpoints) text += e.uid + ',';
            text += ')';
        }
        text += '|';
    };
    add(shown.sources);
    add(shown.outputs);
    if (shown.own) text += shown.own->uid;
    return text;
}

void MenuBarPatchRow::rebuildUnfolded() {
    // Rows may be gone while one of them still runs its own gesture: they leave after it.
    if (unfolded_) {
        unfolded_->hide();
        unfolded_->deleteLater();
        unfolded_ = nullptr;
    }
    sectionLabels_.clear();
    groupRows_.clear();
    endpointRows_.clear();
    if (!expanded_) return;

    unfolded_ = new QWidget(this);
    auto* area = new QVBoxLayout(unfolded_);
    area->setContentsMargins(34, 0, 14, 8);
    area->setSpacing(4);
    const Lists shown = lists(store_);
    const auto sections = MenuBarRules::sections(!shown.sources.empty(), !shown.outputs.empty(), shown.own.has_value());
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
                auto* row = new MenuBarEndpointRow(store_, item.endpoints.front().uid, role, unfolded_);
                endpointRows_.push_back(row);
                area->addWidget(row);
                continue;
            }
            auto* group = new MenuBarGroupRow(store_, item.group->id, unfolded_);
            groupRows_.push_back(group);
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
        addItems({MenuBarItem{.endpoints = {*shown.own}}}, Role::sink);
    }
    layout()->addWidget(unfolded_);
}

}  // namespace fw
