// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QMenu;

namespace fw {

class DevicesStore;
class PanelButton;

/// The panel's row "Profil": named snapshots of all patches kept as configuration files. Its menu
/// switches to a profile at once (the current state goes to a backup first), saves the current state
/// under a name asked for in a dialog (replacing a profile of that name) and deletes profiles. A save
/// that writes nothing says why, and the next dialog offers its name again. The list is read when the
/// row is made (each time the panel opens) and after every save and delete.
/// Thread: GUI thread.
class QuickConfigRow final : public QWidget {
public:
    /// Closes the panel and runs the task once it has gone: dialogs never open over the panel.
    using AfterPanelHides = std::function<void(std::function<void()>)>;
    /// The name of a profile that was not saved, kept by the panel: the row goes when the panel closes,
    /// before its dialog opens.
    using UnsavedName = std::shared_ptr<std::string>;

    QuickConfigRow(DevicesStore& devices, AfterPanelHides afterPanelHides, UnsavedName unsavedName,
                   QWidget* parent = nullptr);

    /// Reads the profiles anew.
    void refresh();
    const std::vector<std::string>& profiles() const noexcept { return profiles_; }

    PanelButton& menuButton() noexcept { return *button_; }
    /// The menu as the button opens it now.
    std::unique_ptr<QMenu> makeMenu();

    /// Asks for a name and saves the current state under it; an empty name saves nothing.
    void saveDialog();

    /// The button's title: "Wechseln …" while there are profiles, else "Speichern …".
    static std::string title(const std::vector<std::string>& profiles);
    /// The message of a save that wrote nothing, with the reason.
    static std::string saveFailure(std::string_view name, std::string_view reason);

private:
    void updateTitle();

    DevicesStore& devices_;
    AfterPanelHides afterPanelHides_;
    UnsavedName unsavedName_;
    std::vector<std::string> profiles_;
    PanelButton* button_;
};

}  // namespace fw
