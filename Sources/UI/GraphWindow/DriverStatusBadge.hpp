// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <memory>
#include <string>

#include "App/DeviceStore/DriverInstall.hpp"

namespace fw {

class DevicesStore;
class ModalAlerts;
class RepeatingTimer;

/// The companion driver's state in the title bar: a coloured dot and "Treiber läuft", "Treiber
/// veraltet", "Treiber gestoppt" or "Treiber fehlt". Decided afresh when it comes on screen and every
/// 5 s while a window of the program is visible. Unless the driver runs, a click asks (without
/// waiting) whether to update, restart the audio server or install, and does so.
/// Thread: GUI thread.
class DriverStatusBadge final : public QAbstractButton {
public:
    struct Services {
        DevicesStore& devices;
        DriverInstall& driver;
        /// The patches an install brings back.
        std::shared_ptr<DriverInstall::Devices> patches;
        ModalAlerts& alerts;
    };

    struct Look {
        QColor dot;
        std::string label;
        std::string help;
    };
    static Look look(DriverInstall::DriverState state);

    explicit DriverStatusBadge(Services services, QWidget* parent = nullptr);
    ~DriverStatusBadge() override;

    DriverInstall::DriverState state() const noexcept { return state_; }
    /// Decides the state again.
    void refresh();
    /// The question a click asks now, while it is open.
    QMessageBox* question() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void performAction();
    void ask(const std::string& title, const std::string& text, const std::string& action, std::function<void()> then);
    void afterPrivileged();

    Services services_;
    DriverInstall::DriverState state_ = DriverInstall::DriverState::running;
    bool busy_ = false;
    std::unique_ptr<RepeatingTimer> timer_;
    QPointer<QMessageBox> question_;
};

}  // namespace fw
