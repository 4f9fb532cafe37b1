// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "Foundation/Subscription.hpp"
#include "UI/GraphWindow/DriverStatusBadgeView.hpp"
#include "UI/GraphWindow/TransportControls.hpp"

class QAbstractButton;
class QHBoxLayout;

namespace fw {

class DevicesStore;
class GraphStore;
class FerrowaveMark;
class TitlebarIconSwitch;

/// The graph window's title bar, 52 points high: the mark and "Ferrowave", the driver badge, the
/// running patches' status, and at the trailing end the view-mode and card-density switches, the
/// device refresh and the selected patch's A/B control.
/// Thread: GUI thread.
class GraphTitleBar final : public QWidget {
public:
    GraphTitleBar(DevicesStore& devices, std::optional<DriverStatusBadgeView::Services> driver, QWidget* parent = nullptr);

    QString statusText() const;
    TitlebarIconSwitch& viewModeSwitch() const { return *viewMode_; }
    TitlebarIconSwitch& densitySwitch() const { return *density_; }
    QAbstractButton& refreshButton() const { return *refresh_; }
    /// The selected patch's A/B control; null while no patch is selected.
    TransportControls* transport() const { return transport_.data(); }
    DriverStatusBadgeView* driverBadge() const { return driverBadge_; }
    /// How often the status and the A/B control were brought up to date (for tests that count the work
    /// a change causes).
    int refreshCount() const noexcept { return refreshes_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void followSelection();
    void followRunning();

    DevicesStore& devices_;
    FerrowaveMark* mark_;
    DriverStatusBadgeView* driverBadge_ = nullptr;
    QWidget* status_;
    TitlebarIconSwitch* viewMode_;
    TitlebarIconSwitch* density_;
    QAbstractButton* refresh_;
    QHBoxLayout* row_;
    QPointer<TransportControls> transport_;
    const GraphStore* transportStore_ = nullptr;
    std::vector<Subscription> subscriptions_;
    int refreshes_ = 0;
};

}  // namespace fw
