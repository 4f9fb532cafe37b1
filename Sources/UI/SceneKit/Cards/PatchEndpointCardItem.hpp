// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>

#include "Foundation/Subscription.hpp"
#include "UI/SceneKit/Cards/EndpointCardItem.hpp"

namespace fw {

class PatchViewFeed;

/// The card of one source or one output of a patch: shows what the store says about the endpoint and
/// calls the store for every gesture; follows only the changes that name its endpoint (or that every
/// card of its side shows). When the endpoint leaves the patch the card stays as it was until its
/// host takes it away.
/// Thread: main queue.
class PatchEndpointCardItem final : public EndpointCardItem {
public:
    enum class Side { source, sink };

    /// `index` is the source's place in the patch, or the output's among the shown outputs: it names
    /// the card's port ("src<index>.out", "out<index>.in").
    PatchEndpointCardItem(PatchViewFeed& feed, Side side, std::string uid, int index,
                          EndpointCardContext context = {}, QGraphicsItem* parent = nullptr);

    Side side() const noexcept { return side_; }
    const std::string& uid() const noexcept { return uid_; }
    int index() const noexcept { return index_; }
    void setIndex(int index);
    void setContext(EndpointCardContext context);
    const EndpointCardContext& context() const noexcept { return context_; }
    void refresh() override;

private:
    /// Binds the meter to the card's fader and shows a held drag where the pointer is (the store is told
    /// only when it is let go).
    void holdDrags(EndpointCardValues& values);

    PatchViewFeed& feed_;
    /// The fader's position while a drag holds it.
    std::optional<HeldGain::Place> held_;
    Side side_;
    std::string uid_;
    int index_;
    EndpointCardContext context_;
    Subscription changes_;
};

}  // namespace fw
