// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/InspectorRouteList.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SidePanel/SidePanelControls.hpp"
#include "UI/SidePanel/SidePanelRules.hpp"

namespace fw {

// Shows a row widget for each route, or a message while there are none. The constructor ends with
// refresh(), so the rows callback must already work at that point. refresh() compares the route
// ids with those shown last: equal ids in equal order only update the looks, and any other list
// rebuilds the rows. The ids and the widgets are kept in the same order, which the update by index
// relies on.
InspectorRouteList::InspectorRouteList(PatchViewFeed& feed, Rows rows, std::string emptyMessage, QWidget* parent)
    : QWidget(parent), feed_(feed), rows_(std::move(rows)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    empty_ = SidePanelControls::emptyBox(emptyMessage, this);
    column_->addWidget(empty_);
    refresh();
}

std::vector<InspectorRouteList::Row> InspectorRouteList::towardOutputs(const std::vector<RouteConfig>& routes,
                                                                       const PatchSnapshot& patch) {
    std::vector<Row> rows;
    for (const RouteConfig& route : routes)
        rows.push_back({route,
                        {.title = SidePanelRules::outputName(route.toUID, patch),
                         .detail = std::nullopt,
                         .titleIcon = std::string("speaker.wave.2.fill")}});
    return rows;
}

void InspectorRouteList::refresh() {
    const std::vector<Row> rows = rows_();
    std::vector<UUID> ids;
    for (const Row& row : rows) ids.push_back(row.route.id);
    empty_->setVisible(rows.empty());
    // Order counts too: A, B turning into B, A makes new widgets.
    if (ids == ids_) {
        for (std::size_t i = 0; i < rows.size(); ++i) shown_[i]->refresh(rows[i].look);
        return;
    }
    // Another set or order of routes: the rows are made again, as a list keyed by route does.
    for (InspectorRouteRow* row : shown_) {
        // deleteLater() waits for the event loop, so the old row is hidden to vanish at once.
        row->hide();
        row->deleteLater();
    }
    shown_.clear();
    ids_ = std::move(ids);
    for (const Row& row : rows) {
        auto* widget = new InspectorRouteRow(feed_, row.route, row.look, this);
        column_->addWidget(widget);
        shown_.push_back(widget);
    }
}

}  // namespace fw
