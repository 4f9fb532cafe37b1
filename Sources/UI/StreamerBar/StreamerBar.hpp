// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Subscription.hpp"
#include "Foundation/UUID.hpp"

class QHBoxLayout;
class QMenu;

namespace fw {

class DevicesStore;
class GraphCardStatusModule;
class GraphStore;
class HorizontalMeterVolumeStack;
class PanelButton;
struct PatchChange;

/// The stream control bar, for someone live on air. Left to right: one button muting every microphone
/// of every patch; the stream mix — channels 1 and 2 of the patch's own device, what the broadcasting
/// program records — on a meter-fader with its tile and mute; and the headphone output's device volume
/// with its tile, mute and, with two outputs or more, the choice of the output (kept in
/// "streamerHeadphoneUID"). It controls the selected patch, else the first running one, else the first,
/// and follows at once the changes that touch what it shows; without patches it shows nothing.
/// Thread: GUI thread.
class StreamerBar final : public QWidget {
public:
    explicit StreamerBar(DevicesStore& devices, QWidget* parent = nullptr);
    ~StreamerBar() override;

    /// The patch controlled now.
    GraphStore* store() const;

    PanelButton* micButton() const noexcept { return mic_; }
    HorizontalMeterVolumeStack* streamFader() const noexcept { return streamFader_; }
    GraphCardStatusModule* streamTile() const noexcept { return streamTile_; }
    HorizontalMeterVolumeStack* phonesFader() const noexcept { return phonesFader_; }
    GraphCardStatusModule* phonesTile() const noexcept { return phonesTile_; }
    PanelButton* picker() const noexcept { return picker_; }
    /// The picker's menu as it opens now.
    std::unique_ptr<QMenu> makePickerMenu();

private:
    /// What decides the bar's parts: laid out anew when it changes, else updated in place.
    struct Shape {
        std::optional<UUID> patch;
        std::optional<std::string> headphone;
        bool picker = false;
        friend bool operator==(const Shape&, const Shape&) = default;
    };
    Shape shape() const;
    void refresh();
    void rebuild();
    void updateParts();
    void updateMic();
    void updateSections();
    void apply(const UUID& patch, const PatchChange& change);

    DevicesStore& devices_;
    Shape shape_;
    QHBoxLayout* row_;
    std::vector<QWidget*> parts_;
    PanelButton* mic_ = nullptr;
    HorizontalMeterVolumeStack* streamFader_ = nullptr;
    GraphCardStatusModule* streamTile_ = nullptr;
    HorizontalMeterVolumeStack* phonesFader_ = nullptr;
    GraphCardStatusModule* phonesTile_ = nullptr;
    PanelButton* picker_ = nullptr;
    // What a fader being dragged plays, shown until it is let go.
    std::optional<float> streamPreview_;
    std::optional<float> phonesPreview_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace fw
