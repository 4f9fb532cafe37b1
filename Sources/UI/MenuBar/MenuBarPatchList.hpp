// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <cstddef>
#include <functional>
#include <set>
#include <vector>

#include "Foundation/UUID.hpp"

class QScrollArea;

namespace fw {

class DevicesStore;
class GraphStore;
class MenuBarPatchRow;

/// The menu-bar panel's patch rows, one per patch in the user's order, each over a hairline, in the
/// panel's scrolling part. A row exists only while it stands in view or near it, and while its patch
/// is unfolded: opening the panel over thousands of patches makes a screen's worth of rows, the rows
/// near the view follow a few a turn, and a folded row far from the view goes (it holds nothing of its
/// own: whether a patch is unfolded is the panel's). A row not made counts as tall as a folded one.
/// The panel tells it each patch that comes, goes or moves.
/// Thread: GUI thread.
class MenuBarPatchList final : public QWidget {
public:
    using MakeRow = std::function<MenuBarPatchRow*(GraphStore& patch, QWidget* parent)>;

    /// `scroll` is the area the list stands in, at any depth; `expanded` the panel's unfolded patches.
    MenuBarPatchList(DevicesStore& devices, const std::set<UUID>& expanded, MakeRow makeRow, QScrollArea& scroll,
                     QWidget* parent = nullptr);
    ~MenuBarPatchList() override;

    /// One per patch in list order; null for a patch whose row is not made.
    const std::vector<MenuBarPatchRow*>& rows() const noexcept { return rows_; }
    /// Where the row of the patch at `index` stands in the list, made or not.
    QRect rowRect(std::size_t index) const;

    void onInserted(std::size_t at);
    void onRemoved(std::size_t at);
    void onMoved(std::size_t from, std::size_t to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /// Which rows a pass makes: those in view (for the frame at hand), or also a few of those near it.
    enum class Reach { inView, nearView };
    /// Arranges the rows after this turn's events, once however many asked, reaching near the view.
    void schedule();
    /// Counts every row's height, makes the rows within reach, drops the far ones and places those made.
    void arrange(Reach reach);
    void make(std::size_t index);
    void drop(std::size_t index);
    /// The part of the list the scroll area shows, in the list's coordinates.
    QRect inView() const;

    DevicesStore& devices_;
    const std::set<UUID>& expanded_;
    MakeRow makeRow_;
    QScrollArea& scroll_;
    std::vector<MenuBarPatchRow*> rows_;
    /// The top of each row and, last, the list's height: each row is followed by its hairline.
    std::vector<int> tops_{0};
    /// The height of a folded row, as the last one made measured it.
    int foldedHeight_ = 38;
    /// How many rows were made so far.
    std::size_t made_ = 0;
    bool pending_ = false;
};

}  // namespace fw
