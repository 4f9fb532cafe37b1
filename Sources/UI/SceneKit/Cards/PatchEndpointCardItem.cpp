// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/PatchEndpointCardItem.hpp"

#include <algorithm>

#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SceneKit/Cards/SinkCard.hpp"
#include "UI/SceneKit/Cards/SourceCard.hpp"

namespace fw {

// Keeps one endpoint's card in step with its patch. A feed change touching the endpoint, a new
// index or a new context schedules a refresh, and refresh() looks the endpoint up again, gathers
// its facts, turns them into card values and shows them. The constructor refreshes directly, so
// the card has content before the first change arrives. held_ outlives each set of values, so a
// redraw in the middle of a drag keeps the fader at the pointer.
PatchEndpointCardItem::PatchEndpointCardItem(PatchViewFeed& feed, Side side, std::string uid, int index,
                                             EndpointCardContext context, QGraphicsItem* parent)
    : EndpointCardItem(feed.store().levels(), parent),
      feed_(feed),
      side_(side),
      uid_(std::move(uid)),
      index_(index),
      context_(std::move(context)) {
    changes_ = feed_.changed.connect([this](const ViewChange& change) {
        if (change.touches(side_ == Side::source ? ElementRef::source(uid_) : ElementRef::output(uid_))) scheduleRefresh();
    });
    refresh();
}

void PatchEndpointCardItem::setIndex(int index) {
    if (index == index_) return;
    index_ = index;
    scheduleRefresh();
}

void PatchEndpointCardItem::setContext(EndpointCardContext context) {
    context_ = std::move(context);
    scheduleRefresh();
}

void PatchEndpointCardItem::refresh() {
    const PatchSnapshot& patch = feed_.snapshot();
    const PatchEndpoint* found = side_ == Side::source ? patch.source(uid_) : patch.sink(uid_);
    if (!found) return;
    GraphStore& store = feed_.store();
    EndpointCardValues values =
        side_ == Side::source
            ? NodeCard::values(SourceCard::input(store, SourceCard::gather(patch, *found, index_), context_))
            : OutputCard::values(SinkCard::input(store, SinkCard::gather(patch, *found, index_), context_));
    // Must run before show(): it overwrites line positions and binds the fader in the values about
    // to be shown.
    holdDrags(values);
    show(values);
}

void PatchEndpointCardItem::holdDrags(EndpointCardValues& values) {
    MeterStripModel& meter = values.meter;
    if (held_) {
        const auto position = static_cast<double>(held_->gain);
        // A held channel moves its own line only, and none when the meter has fewer lines: channel
        // 1 with one line left fails 1 < 1 and changes nothing.
        if (held_->channel && static_cast<std::size_t>(*held_->channel) < meter.lineFracs.size())
            meter.lineFracs[static_cast<std::size_t>(*held_->channel)] = position;
        else if (!held_->channel)
            std::fill(meter.lineFracs.begin(), meter.lineFracs.end(), position);
    }
    // The strip is the card's own: its callbacks never outlive the item.
    bindHeldGain(
        meter, feed_.store(), held_, [this] { refresh(); }, std::move(values.fader));
}

}  // namespace fw
