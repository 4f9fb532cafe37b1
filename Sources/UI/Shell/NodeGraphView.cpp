// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/NodeGraphView.hpp"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/LoadNotices.hpp"
#include "Foundation/SaveHealth.hpp"
#include "UI/GraphWindow/GraphTitleBar.hpp"
#include "UI/GraphWindow/GraphWindowRules.hpp"
#include "UI/GraphWindow/NoticeBar.hpp"
#include "UI/Sidebar/DeviceListSidebar.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// The sidebar's handle: 5 points of grey over the row's height; a drag of at least 10 points moves
// the sidebar's edge with the pointer.
class SidebarHandle final : public QWidget {
public:
    SidebarHandle(std::function<void(double)> dragBy, QWidget* parent) : QWidget(parent), dragBy_(std::move(dragBy)) {
        setFixedWidth(5);
        setCursor(Qt::SizeHorCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor::fromRgbF(0.16f, 0.16f, 0.16f)); }
    void mousePressEvent(QMouseEvent* event) override {
        // The grab point, in the handle's own coordinates, from which each move is measured.
        pressX_ = event->position().x();
        dragging_ = false;
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Measured in the handle's own place, which moves with the width it sets.
        const double translation = event->position().x() - pressX_;
        // Pressed at x = 2, a move to 11 (9 points) is ignored and one to 12 (10 points) starts
        // the drag. From then on smaller translations pass too, so the edge can be set finely.
        if (!dragging_ && std::abs(translation) < 10) return;
        dragging_ = true;
        // The translation is what remains to be moved, not the total since the press: once the
        // handle has followed by 12 points, the same pointer position reads 0 again, so adding it
        // to the current width counts nothing twice.
        dragBy_(translation);
    }

private:
    std::function<void(double)> dragBy_;
    double pressX_ = 0;
    bool dragging_ = false;
};

}  // namespace

// For a view with a device store alone: the settings callback, the driver and the content factory
// stay empty.
NodeGraphView::NodeGraphView(DevicesStore& devices, QWidget* parent) : NodeGraphView(Services{devices, {}, {}, {}}, parent) {}

NodeGraphView::NodeGraphView(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), sidebarWidth_(GraphWindow::initialSidebarWidth) {
    setMinimumSize(minimumContentSize);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    titleBar_ = new GraphTitleBar(services_.devices, services_.driver, this);
    column->addWidget(titleBar_);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new DeviceListSidebar(services_.devices, services_.openSettings, this);
    sidebar_->setFixedWidth(static_cast<int>(sidebarWidth_));
    row->addWidget(sidebar_);
    handle_ = new SidebarHandle([this](double translation) { setSidebarWidth(sidebarWidth_ + translation); }, this);
    row->addWidget(handle_);
    paneArea_ = new QWidget(this);
    paneLayout_ = new QVBoxLayout(paneArea_);
    paneLayout_->setContentsMargins(0, 0, 0, 0);
    paneLayout_->setSpacing(0);
    // Both notice bars enter the layout before a pane does. followSelection appends its pane at
    // the end, so the bars stay above it however often it is replaced.
    saveNotice_ = new NoticeBar(paneArea_);
    paneLayout_->addWidget(saveNotice_, 0, Qt::AlignTop);
    loadNotice_ = new NoticeBar(paneArea_);
    paneLayout_->addWidget(loadNotice_, 0, Qt::AlignTop);
    row->addWidget(paneArea_, 1);
    column->addLayout(row, 1);

    // The callbacks capture this view, so their subscriptions are kept in its last declared
    // member, which is destroyed before the others.
    subscriptions_.push_back(services_.devices.selectedIDChanged.connect([this](const auto&) { followSelection(); }));
    subscriptions_.push_back(services_.devices.devicesChanged.connect([this] {
        // The selected patch itself may have been replaced (an import, a removal).
        if (services_.devices.selected() != paneStore_) followSelection();
    }));
    const auto showSaveNotice = [this] {
        saveNotice_->showNotice(GraphWindow::saveNotice(SaveHealth::shared().failures()), {});
    };
    subscriptions_.push_back(SaveHealth::shared().changed.connect(showSaveNotice));
    // Shows failures already recorded when the view is built, without waiting for the next change.
    showSaveNotice();
    const auto showLoadNotice = [this] {
        loadNotice_->showNotice(GraphWindow::loadNotice(LoadNotices::shared().notices()),
                                [] { LoadNotices::shared().dismiss(); });
    };
    subscriptions_.push_back(LoadNotices::shared().changed.connect(showLoadNotice));
    showLoadNotice();
    // Comes last because it needs paneArea_ and paneLayout_; it builds the pane for a patch that
    // is already selected.
    followSelection();
}

NodeGraphView::~NodeGraphView() = default;

void NodeGraphView::setSidebarWidth(double width) {
    // The clamped width is kept as a double and rounded only for the widget, so small drag steps
    // add up: 250.4 shows as 250, and a further 0.4 makes 250.8, shown as 251.
    sidebarWidth_ = GraphWindow::clampedSidebarWidth(width);
    sidebar_->setFixedWidth(static_cast<int>(std::lround(sidebarWidth_)));
}

void NodeGraphView::followSelection() {
    GraphStore* selected = services_.devices.selected();
    // The store alone does not decide: without a pane the method goes on, which does nothing more
    // if no patch is selected.
    if (pane_ && selected == paneStore_) return;
    if (pane_) {
        // Looks the old patch up by address and reads nothing through paneStore_.
        const bool listed = std::ranges::any_of(services_.devices.devices(),
                                                [this](const auto& patch) { return patch.get() == paneStore_; });
        if (listed) {
            // Hidden at once, as deleteLater waits for the event loop and the old pane would
            // otherwise share the layout with the new one. The delay lets code of the pane that is
            // still running return first.
            pane_->hide();
            pane_->deleteLater();
        } else {
            // Its patch is leaving: the pane's deferred work must not outlive it.
            delete pane_.data();
        }
    }
    // Stored when null too, so a later change of the device list with still nothing selected finds
    // both equal and stops.
    paneStore_ = selected;
    // A fresh pane per patch: its inspector and other view state start anew.
    if (selected) {
        pane_ = new GraphPane(*selected, services_.graphContent, paneArea_);
        paneLayout_->addWidget(pane_, 1);
        // A child added to a parent already on screen starts hidden.
        pane_->show();
    }
}

void NodeGraphView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; they do not start the pass again.
    if (!event->spontaneous()) services_.devices.requestMicAndRefreshAll();
}

void NodeGraphView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Color::fwStage()); }

}  // namespace fw
