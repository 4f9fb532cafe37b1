// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/SidePanel/InspectorContent.hpp"

class QLabel;

namespace fw {

class InspectorRouteList;
class InspectorSlider;
class InspectorSwitch;
class PatchViewFeed;

/// The inspector's body for a channel pair (a lane) of the patch's own device: its gain and mute
/// ("SPUR"), the routes from sources and chains that feed it ("EINGÄNGE") and the routes that take it
/// somewhere to be listened to ("ABHÖREN").
/// Thread: GUI thread.
class ChannelInspector final : public InspectorContent {
public:
    ChannelInspector(PatchViewFeed& feed, int pair, QWidget* parent = nullptr);

    void refresh() override;

    InspectorSlider* gainSlider() const noexcept { return gain_; }
    QLabel* gainText() const noexcept { return gainText_; }
    InspectorSwitch* muteSwitch() const noexcept { return mute_; }
    QLabel* incomingHeading() const noexcept { return incomingHeading_; }
    QLabel* monitorsHeading() const noexcept { return monitorsHeading_; }
    InspectorRouteList* incoming() const noexcept { return incoming_; }
    InspectorRouteList* monitors() const noexcept { return monitors_; }

private:
    PatchViewFeed& feed_;
    GraphStore& store_;
    int pair_;
    InspectorSlider* gain_;
    QLabel* gainText_;
    InspectorSwitch* mute_;
    QLabel* incomingHeading_;
    QLabel* monitorsHeading_;
    InspectorRouteList* incoming_;
    InspectorRouteList* monitors_;
};

}  // namespace fw
