// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Subscription.hpp"
#include "Foundation/UUID.hpp"

class QLabel;
class QVBoxLayout;

namespace fw {

class GraphStore;
class MenuBarEndpointRow;
class MenuBarGroupRow;
class MenuBarMeter;
class PanelButton;
struct PatchChange;

/// The menu-bar panel's strip for one patch. Its header unfolds the row, shows the patch's symbol and
/// name, sets the output gain on a meter-fader with its percentage, mutes the output and starts or
/// stops the patch. Unfolded, it lists the sources ("EINGÄNGE"), the outputs ("AUSGÄNGE") and the
/// patch's own device ("VIRTUELLES GERÄT"), link groups as one row above their members.
///
/// A change of the patch updates in place only the parts it names (the header, the rows of the
/// endpoints and groups it names), so a fader being dragged keeps its gesture; the list is laid out
/// anew only when its entries come, go, move or a group's members change. Whether the row is unfolded
/// belongs to the panel.
/// Thread: GUI thread.
class MenuBarPatchRow final : public QWidget {
public:
    MenuBarPatchRow(GraphStore& store, bool expanded, std::function<void()> onToggleExpand, QWidget* parent = nullptr);
    ~MenuBarPatchRow() override;

    void setExpanded(bool expanded);
    bool isExpanded() const noexcept { return expanded_; }

    GraphStore& store() noexcept { return store_; }
    PanelButton& chevron() noexcept { return *chevron_; }
    QLabel& nameLabel() noexcept { return *name_; }
    MenuBarMeter& meter() noexcept { return *meter_; }
    QLabel& percentLabel() noexcept { return *percent_; }
    PanelButton& speakerButton() noexcept { return *speaker_; }
    PanelButton& powerButton() noexcept { return *power_; }
    /// The unfolded area's captions, group rows and endpoint rows, top to bottom.
    const std::vector<QLabel*>& sectionLabels() const noexcept { return sectionLabels_; }
    const std::vector<MenuBarGroupRow*>& groupRows() const noexcept { return groupRows_; }
    const std::vector<MenuBarEndpointRow*>& endpointRows() const noexcept { return endpointRows_; }
    /// How often the header was drawn anew and the unfolded list laid out anew (for tests that count
    /// the work a change causes).
    int headerRefreshCount() const noexcept { return headerRefreshes_; }
    int layoutCount() const noexcept { return layouts_; }

private:
    void apply(const PatchChange& change);
    /// Whether the change adds, removes or moves an entry of the unfolded list.
    bool rearranges(const PatchChange& change) const;
    void refreshHeader();
    void rebuildUnfolded();
    /// The volume the fader shows: the one a held fader plays, else the stored one.
    float shownGain() const;

    GraphStore& store_;
    bool expanded_;
    std::function<void()> onToggleExpand_;
    PanelButton* chevron_;
    QLabel* icon_;
    QLabel* name_;
    MenuBarMeter* meter_;
    QLabel* percent_;
    PanelButton* speaker_;
    PanelButton* power_;
    QWidget* unfolded_ = nullptr;
    /// The members each group row shows, in list order.
    std::map<UUID, std::vector<std::string>> groupMembers_;
    int headerRefreshes_ = 0;
    std::optional<float> gainPreview_;
    int layouts_ = 0;
    std::vector<QLabel*> sectionLabels_;
    std::vector<MenuBarGroupRow*> groupRows_;
    std::vector<MenuBarEndpointRow*> endpointRows_;
    Subscription changed_;
};

}  // namespace fw
