// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "Foundation/Subscription.hpp"

class QLabel;
class QLineEdit;

namespace fw {

class GraphStore;
class HorizontalMeterVolumeStack;
class MarqueeText;
class PowerButton;
class SidebarMuteButton;
class SidebarOutputModule;
class DuckBadgePill;

/// One patch in the sidebar: a dark card with the patch's symbol in its colour, its name (renamed in
/// place by a double click or the menu), "Virtuelles Gerät", the run state's pill and the whole-patch
/// ducking pill; the power and mute buttons and the output tile; the run strip at its trailing edge;
/// and below a hairline the master meter, on which the output gain is dragged. It repaints only for
/// its own patch's changes; the meter and the ducking pill follow the patch's levels on their own.
/// A click selects the patch; a right click offers rename, duplicate and delete (at once, without a
/// question); the icon's right click offers its colour and symbol.
/// Thread: GUI thread.
class DeviceRow final : public QWidget {
public:
    struct Actions {
        std::function<void()> onSelect;
        std::function<void()> onDuplicate;
        std::function<void()> onDelete;
        /// Runs a drag of the row to its end; absent, the row offers no drag.
        std::function<void()> startDrag;
    };

    DeviceRow(GraphStore& store, Actions actions, QWidget* parent = nullptr);
    ~DeviceRow() override;

    GraphStore& store() const noexcept { return store_; }

    void setSelected(bool selected);
    void setDropTarget(bool dropTarget);
    bool isSelected() const noexcept { return selected_; }
    bool isDropTarget() const noexcept { return dropTarget_; }

    void beginRename();
    void commitRename();
    void cancelRename();
    bool isRenaming() const noexcept { return renaming_; }
    QLineEdit* nameField() const { return nameField_; }

    /// The row's menu as it opens on a right click.
    std::unique_ptr<class QMenu> makeContextMenu();

    // The parts, for tests and the list.
    PowerButton& powerButton() const { return *power_; }
    SidebarMuteButton& muteButton() const { return *mute_; }
    SidebarOutputModule& outputModule() const { return *tile_; }
    HorizontalMeterVolumeStack& masterMeter() const { return *meter_; }
    DuckBadgePill& duckPill() const { return *duckPill_; }
    QWidget& iconTile() const { return *iconTile_; }
    const MarqueeText& nameText() const { return *name_; }
    /// The status pill's text as the row shows it.
    QString statusText() const;
    /// How often the row refreshed from its store (its repaint count for store changes).
    int refreshCount() const noexcept { return refreshCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    /// The volume tile and the master meter, at the volume a held fader plays or else the stored one.
    void refreshGain();
    void refreshMeter();
    void setHovering(bool hovering);

    GraphStore& store_;
    Actions actions_;
    bool selected_ = false;
    bool dropTarget_ = false;
    bool hovering_ = false;
    bool renaming_ = false;
    int refreshCount_ = 0;
    QPoint pressPoint_;
    bool pressed_ = false;

    QWidget* iconTile_;
    MarqueeText* name_;
    QLineEdit* nameField_;
    QLabel* statusPill_;
    std::optional<bool> pillRunning_;  // the state the pill shows, once set
    std::optional<std::tuple<bool, std::string, std::string>> look_;  // running, colour and icon drawn
    std::optional<float> gainPreview_;  // the volume a held fader plays, not stored yet
    DuckBadgePill* duckPill_;
    PowerButton* power_;
    SidebarMuteButton* mute_;
    SidebarOutputModule* tile_;
    HorizontalMeterVolumeStack* meter_;
    QWidget* upper_;
    QWidget* frame_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace fw
