// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointer>
#include <string>

#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/SidePanel/InspectorContent.hpp"
#include "UI/SidePanel/InspectorContentRules.hpp"

class QLabel;
class QVBoxLayout;

namespace fw {

class CollapsibleInspectorSection;
class InspectorRouteList;
class InspectorSegments;
class InspectorSlider;
class InspectorSwitch;
class PatchViewFeed;

/// The inspector's body for an output: its mix gain and its fader's range, the speaker's AirPlay state,
/// the 48 kHz hold of a Bluetooth headset and the exclusive switch ("OUTPUT-MIX"), and the folded list
/// of the routes that arrive at it. The optional blocks come and go with the patch's state.
/// Thread: GUI thread.
class OutputInspector final : public InspectorContent {
public:
    OutputInspector(PatchViewFeed& feed, std::string uid, QWidget* parent = nullptr);

    void refresh() override;

    const InspectorContentRules::OutputBlocks& blocks() const noexcept { return blocks_; }
    InspectorSlider* mixSlider() const noexcept { return mix_; }
    QLabel* mixText() const noexcept { return mixText_; }
    InspectorSegments* rangePicker() const noexcept { return range_; }
    QLabel* airPlayLine() const noexcept { return airPlay_; }
    InspectorSwitch* holdSwitch() const noexcept { return hold_; }
    InspectorSwitch* exclusiveSwitch() const noexcept { return exclusive_; }
    CollapsibleInspectorSection* routesSection() const noexcept { return routesSection_; }
    /// The route list while the section is unfolded, else null.
    InspectorRouteList* routes() const;

private:
    void build();
    std::string routesTitle() const;

    PatchViewFeed& feed_;
    GraphStore& store_;
    std::string uid_;
    InspectorContentRules::OutputBlocks blocks_;
    QWidget* mixBody_ = nullptr;
    InspectorSlider* mix_ = nullptr;
    QLabel* mixText_ = nullptr;
    InspectorSegments* range_ = nullptr;
    QLabel* airPlay_ = nullptr;
    InspectorSwitch* hold_ = nullptr;
    InspectorSwitch* exclusive_ = nullptr;
    CollapsibleInspectorSection* routesSection_ = nullptr;
    QPointer<InspectorRouteList> routes_;
};

}  // namespace fw
