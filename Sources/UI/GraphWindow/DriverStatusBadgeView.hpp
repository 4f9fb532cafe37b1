// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <memory>

#include "App/DeviceStore/DriverInstall.hpp"
#include "App/DeviceStore/DriverStatusBadge.hpp"
#include "Foundation/Signal.hpp"

namespace fw {

class ModalAlerts;

/// The companion driver's badge in the title bar: draws the badge model's state as a coloured dot and
/// its label ("Treiber läuft", "Treiber veraltet", "Treiber gestoppt", "Treiber fehlt") with its help
/// as the tooltip, and forwards its coming on and off screen and its clicks to the model, which polls
/// every 5 s while a window of the program is visible and asks before it updates, restarts or installs.
/// Thread: GUI thread.
class DriverStatusBadgeView final : public QAbstractButton {
public:
    struct Services {
        DriverInstall& driver;
        /// The patches an install brings back, refreshed after every step.
        std::shared_ptr<DriverInstall::Devices> patches;
        ModalAlerts& alerts;
    };

    explicit DriverStatusBadgeView(Services services, QWidget* parent = nullptr);
    ~DriverStatusBadgeView() override;

    const DriverStatusBadge& model() const noexcept { return model_; }
    static QColor dotColor(DriverStatusBadge::Color color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showModel();

    DriverStatusBadge model_;
    Subscription changed_;
};

}  // namespace fw
