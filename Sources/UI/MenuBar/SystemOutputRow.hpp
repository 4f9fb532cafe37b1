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

class QMenu;

namespace fw {

class AirPlayReceivers;
class PanelButton;

/// The panel's row "Systemausgang": the system's default output as the title of a menu that makes any
/// output the default (on PipeWire the session's default sink), lists the output groups and the
/// AirPlay speakers, offers the receivers found on the network to connect, creates an output group in
/// a dialog and deletes output groups. It reads the devices when it is made (each time the panel
/// opens) and 0.5 s after a group was made or deleted; it does not follow changes made elsewhere.
/// Thread: GUI thread.
class SystemOutputRow final : public QWidget {
public:
    /// Closes the panel and runs the task once it has gone: dialogs never open over the panel.
    using AfterPanelHides = std::function<void(std::function<void()>)>;

    SystemOutputRow(AirPlayReceivers& airPlay, AfterPanelHides afterPanelHides, QWidget* parent = nullptr);
    ~SystemOutputRow() override;

    /// Reads the output devices and the default output anew.
    void refresh();
    const std::vector<AudioDevice>& outputs() const noexcept { return outputs_; }
    const std::optional<std::string>& defaultUID() const noexcept { return defaultUID_; }

    PanelButton& menuButton() noexcept { return *button_; }
    /// The menu as the button opens it now.
    std::unique_ptr<QMenu> makeMenu();

    /// Asks for a new output group's name and members (nothing without a candidate) and makes it.
    void createGroupDialog();

private:
    void choose(const AudioDevice& device);
    void deleteGroup(const std::string& uid);
    void refreshLater();
    void updateLabel();

    AirPlayReceivers& airPlay_;
    AfterPanelHides afterPanelHides_;
    std::vector<AudioDevice> outputs_;
    std::optional<std::string> defaultUID_;
    PanelButton* button_;
};

}  // namespace fw
