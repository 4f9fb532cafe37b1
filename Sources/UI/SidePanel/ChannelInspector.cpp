// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/ChannelInspector.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SidePanel/InspectorContentRules.hpp"
#include "UI/SidePanel/SidePanelControls.hpp"
#include "UI/SidePanel/InspectorRouteList.hpp"
#include "UI/SidePanel/SidePanelRules.hpp"
#include "UI/SidePanel/InspectorSlider.hpp"

namespace fw {
namespace {

namespace Rules = InspectorContentRules;

}  // namespace

// Builds the widgets once; refresh() later fills in the values. The callbacks capture this and
// read the feed or the store when they run, so they work on the patch of that moment and not on
// the one present at construction.
ChannelInspector::ChannelInspector(PatchViewFeed& feed, int pair, QWidget* parent)
    : InspectorContent(parent), feed_(feed), store_(feed.store()), pair_(pair) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    QVBoxLayout* lane = SidePanelControls::section(*column, localized("SPUR"), this);
    lane->setSpacing(10);
    auto* gainRow = new QHBoxLayout;
    gainRow->addWidget(SidePanelControls::label(localized("Lautstärke"), 11, this));
    gain_ = new InspectorSlider(0, 2, false, this);
    gainText_ = SidePanelControls::valueText(42, Qt::AlignHCenter, this);
    // Heard and shown as it moves, stored once when let go. The own device's uid is formed anew for each
    // write: the patch's id names it.
    gain_->onMove = [this](double v) {
        store_.preview({.of = GraphStore::Preview::Of::pair,
                        .uid = store_.ownDeviceUID(),
                        .pair = pair_,
                        .gain = static_cast<float>(v)});
        // The text is set here because refresh() leaves both slider and text alone while the
        // slider is held.
        gainText_->setText(qs(Rules::percentText(v)));
    };
    gain_->onCommit = [this](double v) { store_.setPairGain(store_.ownDeviceUID(), pair_, static_cast<float>(v)); };
    // A cancelled drag writes nothing: setPairGain() is called only on commit, so here just the
    // preview ends.
    gain_->onCancel = [this] { store_.endGainPreview(); };
    gainRow->addWidget(gain_, 1);
    gainRow->addWidget(gainText_);
    lane->addLayout(gainRow);
    mute_ = new InspectorSwitch(localized("Stumm"), true, this);
    // Bound to clicked, which Qt emits for the user's click but not for setChecked(). refresh()
    // can therefore set the switch without causing another edit. The toggle is handed the feed's
    // snapshot and not the switch's own checked state.
    connect(mute_, &QAbstractButton::clicked, this,
            [this] { edit(feed_, [this] { Rules::toggleLaneMute(feed_.snapshot(), store_, pair_); }); });
    lane->addWidget(mute_, 0, Qt::AlignLeft);

    QVBoxLayout* inputs = SidePanelControls::section(*column, "", this);
    // The section starts with an empty title; refresh() writes the heading together with the
    // current count.
    incomingHeading_ = SidePanelControls::sectionHeading(*inputs);
    incoming_ = new InspectorRouteList(
        feed_,
        [this] {
            const PatchSnapshot& patch = feed_.snapshot();
            std::vector<InspectorRouteList::Row> rows;
            // Worked out once before the loop, as every row here ends at the same pair of the own
            // device and shares this detail.
            const std::string detail = Rules::pairDetail(patch, patch.ownUID(), pair_);
            for (const RouteConfig& route : Rules::laneIncoming(patch, pair_))
                rows.push_back({route, {.title = std::nullopt, .detail = detail, .titleIcon = std::nullopt}});
            return rows;
        },
        localized("Noch keine Quelle auf dieser Dado."), this);
    inputs->addWidget(incoming_);

    QVBoxLayout* listening = SidePanelControls::section(*column, "", this);
    monitorsHeading_ = SidePanelControls::sectionHeading(*listening);
    monitors_ = new InspectorRouteList(
        feed_,
        [this] {
            // The snapshot is fetched on each call, and the same one serves both to pick the
            // routes and to describe them.
            const PatchSnapshot& patch = feed_.snapshot();
            return InspectorRouteList::towardOutputs(Rules::laneMonitors(patch, pair_), patch);
        },
        localized("Diese Dado wird auf keinem Output abgehört."), this);
    listening->addWidget(monitors_);
    // Must come last: refresh() uses the slider, the switch, both headings and both lists without
    // checking them, and these pointers have no value until the lines above set them.
    refresh();
}

// Brings every shown value in line with the feed's current snapshot; calling it again without a
// change in the patch sets the same values.
void ChannelInspector::refresh() {
    const PatchSnapshot& patch = feed_.snapshot();
    // The uid comes from the snapshot itself, so gain and mute are looked up under the name this
    // patch uses for its own device.
    const std::string own = patch.ownUID();
    const float gain = patch.pairGain(own, pair_);
    // A slider held shows where the user holds it.
    if (!gain_->isHeld()) {
        gain_->setShown(gain);
        gainText_->setText(qs(Rules::percentText(gain)));
    }
    mute_->setChecked(patch.isPairMuted(own, pair_));
    // Counts with the same rule that supplies the list's rows, so number and list agree: three
    // incoming routes give "EINGÄNGE · 3". The cast matches %lld, which expects a long long where
    // size() gives an unsigned size.
    incomingHeading_->setText(
        qs(localizedFormat("EINGÄNGE · %lld", static_cast<long long>(Rules::laneIncoming(patch, pair_).size()))));
    monitorsHeading_->setText(
        qs(localizedFormat("ABHÖREN · %lld", static_cast<long long>(Rules::laneMonitors(patch, pair_).size()))));
    // The lists are refreshed separately, since they get their rows through the functions given to
    // them in the constructor.
    incoming_->refresh();
    monitors_->refresh();
}

}  // namespace fw
