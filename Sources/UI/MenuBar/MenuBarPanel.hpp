// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Subscription.hpp"
#include "Foundation/UUID.hpp"

class QLabel;
class QVBoxLayout;

namespace fw {

class AirPlayReceivers;
class DevicesStore;
class MenuBarPatchRow;
class MenuBarPresence;
class PanelButton;
class QuickConfigRow;
class SaveFailureRow;
class SystemOutputRow;

/// The content of the menu-bar panel, 340 points wide. While the panel is open it shows, top to
/// bottom: the header (mark, name, the microphones' mute, how many patches run), while saves fail the
/// files that could not be saved and why, the scenes, one row
/// per patch in the user's order, the system output, the profiles and the footer (open the graph, the
/// settings, relaunch, quit). While it is closed nothing of it exists but an empty point: no row,
/// meter or device query. Which patch rows are unfolded, and the name of a profile that was not
/// saved, outlive closing. A patch coming, going or moving adds, removes or moves its own row; the
/// header follows only the changes that touch it.
/// Thread: GUI thread.
class MenuBarPanel final : public QWidget {
public:
    struct Actions {
        std::function<void()> openGraph;
        std::function<void()> openSettings;
        std::function<void()> relaunch;
        std::function<void()> quit;
        /// Closes the panel and runs the task once it has gone (dialogs open after it).
        std::function<void(std::function<void()>)> afterPanelHides;
    };

    static constexpr int panelWidth = 340;

    /// `devices` gives the program's device store (made when the panel first opens, if no window made
    /// it before); the panel follows `presence`.
    MenuBarPanel(std::function<DevicesStore&()> devices, MenuBarPresence& presence, AirPlayReceivers& airPlay,
                 Actions actions, QWidget* parent = nullptr);
    ~MenuBarPanel() override;

    bool isBuilt() const noexcept { return column_ != nullptr; }
    const std::set<UUID>& expanded() const noexcept { return expanded_; }

    // What the open panel shows.
    PanelButton* muteButton() const noexcept { return mute_; }
    QLabel* statusLabel() const noexcept { return status_; }
    SaveFailureRow* saveFailureRow() const noexcept { return saveFailure_; }
    const std::vector<MenuBarPatchRow*>& patchRows() const noexcept { return patchRows_; }
    SystemOutputRow* systemOutputRow() const noexcept { return systemOutput_; }
    QuickConfigRow* quickConfigRow() const noexcept { return quickConfig_; }
    /// "Graph öffnen", the settings, "Neustart", "Beenden".
    const std::vector<PanelButton*>& footerButtons() const noexcept { return footer_; }
    /// How often the header was drawn anew (for tests that count the work a change causes).
    int headerRefreshCount() const noexcept { return headerRefreshes_; }

private:
    void setOpen(bool open);
    void build();
    void tearDown();
    void buildHeader(QVBoxLayout& column);
    void buildFooter(QVBoxLayout& column);
    void insertPatchRow(std::size_t index);
    void removePatchRow(std::size_t index);
    void movePatchRow(std::size_t from, std::size_t to);
    void refreshHeader();
    void toggleExpanded(const UUID& id);

    std::function<DevicesStore&()> devicesProvider_;
    MenuBarPresence& presence_;
    AirPlayReceivers& airPlay_;
    Actions actions_;
    std::set<UUID> expanded_;
    /// The name of a profile that was not saved, offered by the next save dialog.
    std::shared_ptr<std::string> unsavedProfileName_ = std::make_shared<std::string>();
    Subscription presenceChanged_;

    // The open column and what follows the store while it exists.
    DevicesStore* devices_ = nullptr;
    QWidget* column_ = nullptr;
    QWidget* placeholder_;
    PanelButton* mute_ = nullptr;
    QLabel* status_ = nullptr;
    SaveFailureRow* saveFailure_ = nullptr;
    QVBoxLayout* patchArea_ = nullptr;
    std::vector<MenuBarPatchRow*> patchRows_;
    SystemOutputRow* systemOutput_ = nullptr;
    QuickConfigRow* quickConfig_ = nullptr;
    std::vector<PanelButton*> footer_;
    std::vector<Subscription> storeSubscriptions_;
    /// What the header shows: the microphones' mute and the number of running patches.
    std::optional<std::pair<bool, int>> header_;
    int headerRefreshes_ = 0;
};

}  // namespace fw
