// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/MenuBarGroupRow.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include "App/PatchModel/GainTaper.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/MenuBar/MenuBarMeter.hpp"
#include "UI/MenuBar/MenuBarRules.hpp"
#include "UI/MenuBar/PanelButton.hpp"
#include "UI/MenuBar/PanelStyle.hpp"
#include "UI/Meters/HeldGain.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Shows one link group without keeping a copy of it: group() looks it up by id in the store each
// time. Two paths redraw the row. A level tick reruns only the meter's closure, while refresh()
// also redraws the name and the mute. Once the group is gone, refresh() leaves the row as it
// stands and the closure gives a disabled fader.
MenuBarGroupRow::MenuBarGroupRow(GraphStore& store, UUID groupID, QWidget* parent)
    : QWidget(parent), store_(store), groupID_(groupID) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(PanelStyle::symbol("rectangle.3.group", 10, Color::fwMuted(), 14, this));
    name_ = PanelStyle::label({}, FerrowaveBrand::sans(11, QFont::DemiBold), Color::withOpacity(Color::fwPaper(), 0.85), this);
    name_->setFixedWidth(88);
    row->addWidget(name_);
    meter_ = new MenuBarMeter(store_.levels(), 11, [this](const LevelModel& levels) {
        const LinkGroup* g = group();
        if (!g) return HorizontalMeterVolume::Model{.enabled = false};
        // Only the copy takes the held gain: with 1.0 stored and 0.5 held, the fader stands at
        // 0.5, while groupLevel() still gets the group as stored.
        LinkGroup shown = *g;
        shown.gain = gainPreview_.value_or(g->gain);
        auto model = MenuBarRules::groupMeter(MenuBarRules::groupLevel(*g, levels), store_.isRunning(), shown,
                                              GainTaper::isLinear());
        // The closure first runs inside the MenuBarMeter constructor, when meter_ is not assigned
        // yet, so meter_ may be used only in the nested callback, which runs later.
        bindHeldGain(model, store_, gainPreview_, [this] { meter_->refresh(); },
                     {.gainAt = [](double p) { return MenuBarRules::gain(p, GainTaper::isLinear()); },
                      .preview =
                          [id = groupID_](GraphStore& s, float gain) {
                              s.preview({.of = GraphStore::Preview::Of::linkGroup, .id = id, .gain = gain});
                          },
                      .store = [id = groupID_](GraphStore& s, float gain) { s.setLinkGroupGain(id, gain); }});
        return model;
    }, this);
    row->addWidget(meter_, 1);
    mute_ = new PanelButton({}, [this] { store_.toggleLinkGroupMuted(groupID_); }, this);
    mute_->setFixedSize(16, 16);
    row->addWidget(mute_);
    refresh();
}

// A linear search by id; the result is null when no group has it, which both users check before
// reading.
const LinkGroup* MenuBarGroupRow::group() const {
    for (const LinkGroup& g : store_.linkGroups())
        if (g.id == groupID_) return &g;
    return nullptr;
}

void MenuBarGroupRow::refresh() {
    const LinkGroup* g = group();
    // Returns before the count, so refreshCount() tells only the draws that found their group.
    if (!g) return;
    ++refreshes_;
    PanelStyle::setElidedText(*name_, qs(g->name), 88);
    mute_->setLook({.symbol = g->muted ? "speaker.slash.fill" : "speaker.wave.2",
                    .symbolSize = 10,
                    .color = g->muted ? Color::fwAlert() : Color::fwMuted(),
                    .toolTip = g->muted ? uiText("Gruppe: Ton an") : uiText("Gruppe stummschalten")});
    // The meter follows the levels by itself but not the patch, so a changed gain or mute reaches
    // it through this call.
    meter_->refresh();
}

}  // namespace fw
