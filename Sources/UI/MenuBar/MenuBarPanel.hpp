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
class QScrollArea;

namespace fw {

class AirPlayReceivers;
class DevicesStore;
class MenuBarPatchList;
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
/// settings, relaunch, quit). It is no taller than the height it is given (the screen's): what lies
/// between the header and the footer scrolls, and only the patch rows in view and near it are made
/// (MenuBarPatchList). While it is closed nothing of it exists but an empty point: no row,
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

    /// The height the panel may take at most: the free height of the screen it opens on.
    void setAvailableHeight(int height);

    bool isBuilt() const noexcept { return column_ != nullptr; }
    const std::set<UUID>& expanded() const noexcept { return expanded_; }

    // What the open panel shows.
    PanelButton* muteButton() const noexcept { return mute_; }
    QLabel* statusLabel() const noexcept { return status_; }
    SaveFailureRow* saveFailureRow() const noexcept { return saveFailure_; }
    /// One per patch, in list order; null for a patch whose row is not made (far from the view).
    const std::vector<MenuBarPatchRow*>& patchRows() const;
    MenuBarPatchList* patchList() const noexcept { return patchList_; }
    /// The part between the header and the footer, which scrolls.
    QScrollArea* scrollArea() const noexcept { return scroll_; }
    SystemOutputRow* systemOutputRow() const noexcept { return systemOutput_; }
    QuickConfigRow* quickConfigRow() const noexcept { return quickConfig_; }
    /// "Graph öffnen", the settings, "Neustart", "Beenden".
    const std::vector<PanelButton*>& footerButtons() const noexcept { return footer_; }
    /// How often the header was drawn anew (for tests that count the work a change causes).
    int headerRefreshCount() const noexcept { return headerRefreshes_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setOpen(bool open);
    void build();
    void tearDown();
    QWidget* buildHeader();
    QWidget* buildFooter();
    /// Gives the scrolling part the height of what it holds, within what the header and footer leave.
    void fitBody();
    void refreshHeader();
    void toggleExpanded(const UUID& id);

    std::function<DevicesStore&()> devicesProvider_;
    MenuBarPresence& presence_;
    AirPlayReceivers& airPlay_;
    Actions actions_;
    std::set<UUID> expanded_;
    int availableHeight_;
    /// The name of a profile that was not saved, offered by the next save dialog.
    std::shared_ptr<std::string> unsavedProfileName_ = std::make_shared<std::string>();
    Subscription presenceChanged_;

    // The open column and what follows the store while it exists.
    DevicesStore* devices_ = nullptr;
    QWidget* column_ = nullptr;
    QWidget* placeholder_;
    QWidget* top_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* bottom_ = nullptr;
    PanelButton* mute_ = nullptr;
    QLabel* status_ = nullptr;
    SaveFailureRow* saveFailure_ = nullptr;
    MenuBarPatchList* patchList_ = nullptr;
    SystemOutputRow* systemOutput_ = nullptr;
    QuickConfigRow* quickConfig_ = nullptr;
    std::vector<PanelButton*> footer_;
    std::vector<Subscription> storeSubscriptions_;
    /// What the header shows: the microphones' mute and the number of running patches.
    std::optional<std::pair<bool, int>> header_;
    int headerRefreshes_ = 0;
};

}  // namespace fw
