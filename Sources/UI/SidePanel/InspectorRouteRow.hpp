// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "App/PatchModel/RouteConfig.hpp"

class QLabel;
class QPushButton;

namespace fw {

class GraphStore;
class InspectorSegments;
class PatchViewFeed;
class InspectorSlider;

/// One route in an inspector's route list: its title (given, else where the route comes from) with an
/// optional symbol and detail line, a button that deletes it, its source channels and its gain. It
/// shows the patch's route with its id, or the copy it was made with while that route is gone.
/// Thread: GUI thread.
class InspectorRouteRow final : public QWidget {
public:
    struct Look {
        std::optional<std::string> title;
        std::optional<std::string> detail;
        std::optional<std::string> titleIcon;
        friend bool operator==(const Look&, const Look&) = default;
    };

    InspectorRouteRow(PatchViewFeed& feed, RouteConfig route, Look look, QWidget* parent = nullptr);

    /// Reads the route again; a new look replaces the texts.
    void refresh(const Look& look);
    const UUID& routeID() const noexcept { return route_.id; }

    QLabel* titleLabel() const noexcept { return title_; }
    QLabel* detailLabel() const noexcept { return detail_; }
    QLabel* percentLabel() const noexcept { return percent_; }
    InspectorSegments* channels() const noexcept { return channels_; }
    InspectorSlider* gainSlider() const noexcept { return slider_; }
    QPushButton* deleteButton() const noexcept { return delete_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const RouteConfig& current() const;

    const PatchViewFeed& feed_;
    GraphStore& store_;
    RouteConfig route_;
    Look look_;
    QLabel* icon_ = nullptr;
    QLabel* title_;
    QLabel* detail_;
    QPushButton* delete_;
    InspectorSegments* channels_;
    InspectorSlider* slider_;
    QLabel* percent_;
};

}  // namespace fw
