// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Foundation/Subscription.hpp"
#include "UI/Sidebar/DeviceRowReorder.hpp"

class QAbstractButton;
class QMimeData;
class QScrollArea;

namespace fw {

class DeviceRow;
class DevicesStore;
class GraphStore;
class ScenarioBar;

/// The column of patches beside the graph: the scenario bar, "VIRTUELLE GERÄTE", one row per patch in
/// the user's order (only this part scrolls), and the bottom bar with "Neues virtuelles Gerät" and the
/// settings button. It follows the device store's list step by step: an inserted, removed or moved
/// patch adds, drops or slides one row (eased over 0.16 s); the other rows keep their state. Of many
/// patches that come at once (the start, an import) the rows are made a few dozen a turn, from the top:
/// until then a patch's row is missing. A click selects a patch; dragging a row over another moves the
/// patch to that place at once.
/// Thread: GUI thread.
class DeviceListSidebar final : public QWidget {
public:
    DeviceListSidebar(DevicesStore& devices, std::function<void()> openSettings, QWidget* parent = nullptr);
    ~DeviceListSidebar() override;

    /// The rows in list order; null for a patch whose row is not made yet.
    const std::vector<DeviceRow*>& rows() const noexcept { return rows_; }
    DeviceRow* row(const UUID& id) const;
    ScenarioBar& scenarioBar() const { return *scenarioBar_; }
    QAbstractButton& newPatchButton() const { return *newPatch_; }
    QAbstractButton& settingsButton() const { return *gear_; }
    const DeviceRowReorder& reorder() const noexcept { return reorder_; }

    /// What a row's drag carries: the patch's id as plain text.
    static std::unique_ptr<QMimeData> dragPayload(const UUID& id);
    /// The drag of a row: started, run by the platform until it ends, forgotten afterwards.
    void dragRow(DeviceRow& row);
    /// Where the row's drag begins without running it (tests drive the drop side themselves).
    void beginDrag(const UUID& id) { reorder_.begin(id); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onInserted(std::size_t at);
    void onRemoved(std::size_t at);
    void onMoved(std::size_t from, std::size_t to);
    /// What every step of the list ends with: selection, drag state, rows slid into place — once for a
    /// burst of steps, after the last, from the first row the steps touched.
    void settle(std::size_t from);
    /// Lays the rows from `from` on out once after this turn's events; `listStep` also settles the list.
    void scheduleLayout(std::size_t from, bool listStep);
    DeviceRow* makeRow(GraphStore& store);
    /// Makes the missing rows, from the top, as many as this turn still allows.
    void buildRows();
    /// Places the rows from the first that may have moved on; the rows above keep their places.
    void layoutRows(bool animate);
    void showDragState(std::size_t from = 0);
    void showSelection(std::size_t from = 0);

    static constexpr std::size_t nothing = std::numeric_limits<std::size_t>::max();

    DevicesStore& devices_;
    DeviceRowReorder reorder_;
    ScenarioBar* scenarioBar_;
    QScrollArea* scroll_;
    QWidget* list_;
    QAbstractButton* newPatch_;
    QAbstractButton* gear_;
    std::vector<DeviceRow*> rows_;
    std::size_t builtThisTurn_ = 0;
    /// The first row whose place may have changed since the last layout, or `nothing`.
    std::size_t layoutFrom_ = nothing;
    /// Where each row was last put (the end of its slide): a row below the changed ones starts there.
    std::unordered_map<const DeviceRow*, QRect> placed_;
    /// Rows whose own layout changed since the last pass: their height may have.
    std::vector<QPointer<DeviceRow>> relaidRows_;
    bool layoutPending_ = false;
    bool listStepPending_ = false;
    std::vector<Subscription> listSteps_;
    Subscription selectionChanged_;
};

}  // namespace fw
