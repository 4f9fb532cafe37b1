// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "UI/SidePanel/InspectorRouteRow.hpp"

class QLabel;
class QVBoxLayout;

namespace fw {

struct PatchSnapshot;

/// A list of route rows, 8 apart, or the grey box with `emptyMessage` while there is none. It asks
/// `rows` at each refresh and makes its rows anew only when the routes listed change; otherwise each
/// row reads its route again.
/// Thread: GUI thread.
class InspectorRouteList final : public QWidget {
public:
    struct Row {
        RouteConfig route;
        InspectorRouteRow::Look look;
    };
    using Rows = std::function<std::vector<Row>()>;
    /// Rows titled with the output each route goes to, under the speaker symbol.
    static std::vector<Row> towardOutputs(const std::vector<RouteConfig>& routes, const PatchSnapshot& patch);

    InspectorRouteList(PatchViewFeed& feed, Rows rows, std::string emptyMessage, QWidget* parent = nullptr);

    void refresh();
    const std::vector<InspectorRouteRow*>& rows() const noexcept { return shown_; }
    QLabel* emptyBox() const noexcept { return empty_; }

private:
    PatchViewFeed& feed_;
    Rows rows_;
    QVBoxLayout* column_;
    QLabel* empty_;
    std::vector<UUID> ids_;
    std::vector<InspectorRouteRow*> shown_;
};

}  // namespace fw
