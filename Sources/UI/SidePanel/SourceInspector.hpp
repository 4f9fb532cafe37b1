// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/SidePanel/InspectorContent.hpp"
#include "UI/SidePanel/InspectorContentRules.hpp"

class QLabel;
class QVBoxLayout;

namespace fw {

class InspectorDial;
class InspectorRouteList;
class InspectorSegments;
class InspectorSlider;
class InspectorSwitch;
class PatchViewFeed;

/// The inspector's body for a source: its mix gain, whether it is on, its mute (the device's own where
/// it has one) and its fader's range ("QUELLE"); the microphone's hardware-DSP panel or the input
/// device's headphone volume; ducking and echo cancellation for device inputs; automatic levelling
/// ("AUTO-PEGEL"); and the routes that leave it. The sections come and go with the patch's state; a
/// source that has gone keeps only what still has data (normally the empty route list). Its ducking,
/// echo and hardware-DSP sections redraw with it.
/// Thread: GUI thread.
class SourceInspector final : public InspectorContent {
public:
    SourceInspector(PatchViewFeed& feed, std::string uid, QWidget* parent = nullptr);
    ~SourceInspector() override;

    void refresh() override;

    const InspectorContentRules::SourceSections& sections() const noexcept { return sections_; }
    InspectorDial* gainDial() const noexcept { return dial_; }
    InspectorSwitch* activeSwitch() const noexcept { return active_; }
    InspectorSwitch* muteSwitch() const noexcept { return mute_; }
    InspectorSegments* rangePicker() const noexcept { return range_; }
    InspectorSlider* headphoneSlider() const noexcept { return headphone_; }
    QLabel* headphoneText() const noexcept { return headphoneText_; }
    InspectorSwitch* levellingSwitch() const noexcept { return levelling_; }
    InspectorSlider* targetSlider() const noexcept { return target_; }
    QLabel* targetText() const noexcept { return targetText_; }
    QLabel* routesHeading() const noexcept { return routesHeading_; }
    InspectorRouteList* routes() const noexcept { return routes_; }
    /// The headings of the sections shown, top to bottom.
    std::vector<std::string> headings() const;

private:
    /// Makes the sections anew for the state the patch is in.
    void build();
    void addSourceSection(QVBoxLayout& column);
    void addHeadphoneSection(QVBoxLayout& column);
    /// The microphone's hardware-DSP panel, in the place of the headphone section.
    void addHardwareDSPSection(QVBoxLayout& column);
    /// Ducking and echo cancellation of a device input, between the hardware and the levelling.
    void addDeviceInputSections(QVBoxLayout& column);
    void addLevellingSection(QVBoxLayout& column);
    void addRoutesSection(QVBoxLayout& column);
    const PatchEndpoint* source() const;

    PatchViewFeed& feed_;
    GraphStore& store_;
    GraphStore::WeakRef weakStore_;
    std::string uid_;
    InspectorContentRules::SourceSections sections_;
    QWidget* body_ = nullptr;
    InspectorDial* dial_ = nullptr;
    InspectorSwitch* active_ = nullptr;
    InspectorSwitch* mute_ = nullptr;
    InspectorSegments* range_ = nullptr;
    InspectorSlider* headphone_ = nullptr;
    QLabel* headphoneText_ = nullptr;
    InspectorSwitch* levelling_ = nullptr;
    InspectorSlider* target_ = nullptr;
    QLabel* targetText_ = nullptr;
    QLabel* routesHeading_ = nullptr;
    InspectorRouteList* routes_ = nullptr;
    /// The sections of their own (hardware DSP, ducking, echo), redrawn with the body.
    std::vector<std::function<void()>> sectionRefreshes_;
};

}  // namespace fw
