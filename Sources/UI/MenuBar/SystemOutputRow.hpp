// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "Foundation/Subscription.hpp"

class QMenu;

namespace fw {

class AirPlayReceivers;
class PanelButton;
class SystemOutputStore;

/// The panel's row "Systemausgang": the system's default output as the title of a menu that makes any
/// output the default (on PipeWire the session's default sink), lists the output groups and the
/// AirPlay speakers, offers the receivers found on the network to connect, creates an output group in
/// a dialog and deletes output groups. A view of the system output store: it shows what the store holds
/// and follows its changes, wherever they were made.
/// Thread: GUI thread.
class SystemOutputRow final : public QWidget {
public:
    /// Closes the panel and runs the task once it has gone: dialogs never open over the panel.
    using AfterPanelHides = std::function<void(std::function<void()>)>;

    /// The row shares the store with the dialogs it opens, which outlive the panel.
    SystemOutputRow(std::shared_ptr<SystemOutputStore> store, AirPlayReceivers& airPlay, AfterPanelHides afterPanelHides,
                    QWidget* parent = nullptr);
    ~SystemOutputRow() override;

    const std::vector<AudioDevice>& outputs() const noexcept;
    const std::optional<std::string>& defaultUID() const noexcept;

    PanelButton& menuButton() noexcept { return *button_; }
    /// The menu as the button opens it now.
    std::unique_ptr<QMenu> makeMenu();

    /// Asks for a new output group's name and members (nothing without a candidate) and makes it.
    void createGroupDialog();

private:
    void choose(const AudioDevice& device);
    void updateLabel();

    std::shared_ptr<SystemOutputStore> store_;
    AirPlayReceivers& airPlay_;
    AfterPanelHides afterPanelHides_;
    PanelButton* button_;
    Subscription outputsChanged_;
    Subscription defaultChanged_;
};

}  // namespace fw
