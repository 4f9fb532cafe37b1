// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>

#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/UUID.hpp"
#include "UI/SidePanel/InspectorContent.hpp"

class QLabel;
class QPushButton;

namespace fw {

class InspectorDial;
class InspectorSegments;
class InspectorSwitch;
class PatchViewFeed;

/// The inspector's body for one cable: where the signal comes from and goes ("SIGNALWEG"), the route's
/// gain dial, which channels of its origin feed it and its mute ("ROUTING"), and the button that cuts
/// it ("VERBINDUNG"). A route that has gone shows only "Diese Route existiert nicht mehr.".
/// Thread: GUI thread.
class RouteInspector final : public InspectorContent {
public:
    RouteInspector(PatchViewFeed& feed, const UUID& routeID, std::function<void()> onClose, QWidget* parent = nullptr);
    ~RouteInspector() override;

    void refresh() override;

    InspectorDial* gainDial() const noexcept { return dial_; }
    InspectorSegments* channels() const noexcept { return channels_; }
    InspectorSwitch* muteSwitch() const noexcept { return mute_; }
    QPushButton* disconnectButton() const noexcept { return disconnect_; }
    QLabel* sourceName() const noexcept { return from_; }
    QLabel* targetName() const noexcept { return to_; }

private:
    const RouteConfig* route() const;

    PatchViewFeed& feed_;
    GraphStore& store_;
    GraphStore::WeakRef weakStore_;
    UUID routeID_;
    std::function<void()> onClose_;
    QLabel* from_ = nullptr;
    QLabel* to_ = nullptr;
    InspectorDial* dial_ = nullptr;
    InspectorSegments* channels_ = nullptr;
    InspectorSwitch* mute_ = nullptr;
    QPushButton* disconnect_ = nullptr;
};

}  // namespace fw
