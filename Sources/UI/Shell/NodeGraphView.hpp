// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "Foundation/Subscription.hpp"
#include "UI/GraphWindow/DriverStatusBadgeView.hpp"
#include "UI/GraphWindow/GraphPane.hpp"

class QVBoxLayout;

namespace fw {

class DeviceListSidebar;
class DevicesStore;
class GraphStore;
class GraphTitleBar;
class NoticeBar;

/// The main window's content: the title bar across the top; below it the patch sidebar (250 points
/// at first, dragged between 180 and 400 on the thin handle beside it) and the selected patch's pane,
/// made anew for each selected patch (nothing but the background while none is). Above the pane, the
/// notice strip says which files could not be saved, from a failed save until one succeeds, also while
/// no patch is selected. Each time it comes
/// on screen it starts the device store's permission-and-refresh pass, which resumes the patches that
/// were running.
/// Thread: GUI thread.
class NodeGraphView final : public QWidget {
public:
    struct Services {
        DevicesStore& devices;
        std::function<void()> openSettings;
        /// The title bar's driver badge; none leaves it out.
        std::optional<DriverStatusBadgeView::Services> driver;
        /// The stage's content; empty: the patch's name.
        GraphPane::ContentFactory graphContent;
    };

    static constexpr QSize minimumContentSize{960, 600};

    explicit NodeGraphView(Services services, QWidget* parent = nullptr);
    explicit NodeGraphView(DevicesStore& devices, QWidget* parent = nullptr);
    ~NodeGraphView() override;

    GraphTitleBar& titleBar() const { return *titleBar_; }
    DeviceListSidebar& sidebar() const { return *sidebar_; }
    /// The selected patch's pane; null while none is selected.
    GraphPane* pane() const { return pane_.data(); }
    /// The bar that tells of failed saves.
    NoticeBar& saveNoticeBar() const { return *saveNotice_; }
    /// The bar that tells of stored data set aside or not taken as stored.
    NoticeBar& loadNoticeBar() const { return *loadNotice_; }
    double sidebarWidth() const noexcept { return sidebarWidth_; }
    void setSidebarWidth(double width);
    QWidget& sidebarHandle() const { return *handle_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followSelection();

    Services services_;
    GraphTitleBar* titleBar_;
    DeviceListSidebar* sidebar_;
    QWidget* handle_;
    QWidget* paneArea_;
    QVBoxLayout* paneLayout_;
    NoticeBar* saveNotice_;
    NoticeBar* loadNotice_;
    QPointer<GraphPane> pane_;
    const GraphStore* paneStore_ = nullptr;
    double sidebarWidth_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace fw
