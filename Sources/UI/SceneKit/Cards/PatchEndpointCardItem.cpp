// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/PatchEndpointCardItem.hpp"

#include <algorithm>

#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SceneKit/Cards/SinkCard.hpp"
#include "UI/SceneKit/Cards/SourceCard.hpp"

namespace fw {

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
    GraphStore& store = feed_.store();
    const auto& endpoints = side_ == Side::source ? store.sources() : store.sinks();
    const auto found = std::find_if(endpoints.begin(), endpoints.end(),
                                    [&](const PatchEndpoint& e) { return e.uid == uid_; });
    if (found == endpoints.end()) return;
    if (side_ == Side::source)
        show(NodeCard::values(SourceCard::input(store, SourceCard::gather(store, *found, index_), context_)));
    else
        show(OutputCard::values(SinkCard::input(store, SinkCard::gather(store, *found, index_), context_)));
}

}  // namespace fw
