// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <optional>

#include "Foundation/UUID.hpp"

class QLabel;

namespace fw {

class GraphStore;
class MenuBarMeter;
class PanelButton;
struct LinkGroup;

/// A link group of an unfolded patch row, above its members: its name, a meter-fader for the group's
/// gain along the taper (a double click gives 1) and its mute.
/// Thread: GUI thread.
class MenuBarGroupRow final : public QWidget {
public:
    MenuBarGroupRow(GraphStore& store, UUID groupID, QWidget* parent = nullptr);

    void refresh();

    const UUID& groupID() const noexcept { return groupID_; }
    int refreshCount() const noexcept { return refreshes_; }

    MenuBarMeter& meter() noexcept { return *meter_; }
    PanelButton& muteButton() noexcept { return *mute_; }

private:
    const LinkGroup* group() const;

    GraphStore& store_;
    UUID groupID_;
    QLabel* name_;
    MenuBarMeter* meter_;
    PanelButton* mute_;
    int refreshes_ = 0;
    std::optional<float> gainPreview_;  // the gain a held fader plays, not stored yet
};

}  // namespace fw
