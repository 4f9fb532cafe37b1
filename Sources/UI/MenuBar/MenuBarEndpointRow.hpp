// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "UI/MenuBar/MenuBarRules.hpp"

class QLabel;

namespace fw {

class GraphStore;
class MenuBarMeter;
class PanelButton;
struct PatchEndpoint;

/// One source or output of an unfolded patch row: its symbol, its name, a meter-fader and a button —
/// mute for a source, on/off for an output. The fader sets a source's gain along the taper over its
/// range, an output's device volume when the device has one, else the patch's mix gain for it; it
/// rests while the patch is stopped. Everything is read from the store by uid at each refresh(), the
/// name of an endpoint without one of its own from the patch's device lists.
/// Thread: GUI thread.
class MenuBarEndpointRow final : public QWidget {
public:
    MenuBarEndpointRow(GraphStore& store, std::string uid, MenuBarRules::Role role, QWidget* parent = nullptr);

    void refresh();

    const std::string& uid() const noexcept { return uid_; }
    MenuBarRules::Role role() const noexcept { return role_; }
    int refreshCount() const noexcept { return refreshes_; }
    QLabel& nameLabel() noexcept { return *name_; }
    MenuBarMeter& meter() noexcept { return *meter_; }
    PanelButton& button() noexcept { return *button_; }

private:
    const PatchEndpoint* endpoint() const;
    /// Where the fader stands: at the gain held while it is dragged, else at what the store holds.
    double position() const;
    MenuBarRules::OutputFader outputFader() const;
    void bindFader(HorizontalMeterVolume::Model& model);
    void toggle();

    GraphStore& store_;
    std::string uid_;
    MenuBarRules::Role role_;
    QLabel* icon_;
    QLabel* name_;
    MenuBarMeter* meter_;
    PanelButton* button_;
    int refreshes_ = 0;
    /// The gain (or device volume) of a held fader, and the device volume it found when it began.
    std::optional<float> held_;
    std::optional<float> heldVolume_;
};

}  // namespace fw
