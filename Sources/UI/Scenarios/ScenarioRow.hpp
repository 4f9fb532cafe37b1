// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <functional>
#include <memory>

#include "App/DeviceStore/Scenario.hpp"

class QMenu;

namespace fw {

/// One scenario in the sidebar's "SZENEN" section: its symbol and name, and while active the accent
/// background, a marker at its leading edge and its caption ("aktiv · speichert automatisch", or
/// "aktiv · speichert nicht" while recording is held). A click switches to the scenario (also the active
/// one); the context menu renames or deletes it (without a question).
/// Thread: GUI thread.
class ScenarioRow final : public QAbstractButton {
public:
    struct Actions {
        std::function<void()> onTap;
        std::function<void()> onEdit;
        std::function<void()> onDelete;
    };

    ScenarioRow(Scenario scenario, bool active, Actions actions, QWidget* parent = nullptr, bool recordingHeld = false);

    bool isActive() const noexcept { return active_; }
    const Scenario& scenario() const noexcept { return scenario_; }
    std::unique_ptr<QMenu> makeContextMenu();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Scenario scenario_;
    bool active_;
    bool recordingHeld_;
    Actions actions_;
    bool hovering_ = false;
};

}  // namespace fw
