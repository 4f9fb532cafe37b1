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
    double position() const;
    void setPosition(double position);
    /// A step of a held fader: heard, or set on the device, but not stored.
    void previewPosition(double position);
    void cancelPreview();
    void reset();
    void toggle();

    GraphStore& store_;
    std::string uid_;
    MenuBarRules::Role role_;
    QLabel* icon_;
    QLabel* name_;
    MenuBarMeter* meter_;
    PanelButton* button_;
    int refreshes_ = 0;
    /// The held fader's place, and the device volume it found when it began (for a device's volume).
    struct Preview {
        double position = 0;
        std::optional<float> heldVolume;
    };
    std::optional<Preview> preview_;
};

}  // namespace fw
