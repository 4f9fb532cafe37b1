// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/UUID.hpp"
#include "UI/SidePanel/InspectorContent.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace fw {

class InspectorDial;
class InspectorSwitch;
class PatchViewFeed;

/// The inspector's body for a link group: its volume dial and mute, its name (renamed on Return), its
/// members with a button each that takes it out, a menu that adds endpoints of its side that belong
/// to no group, and the button that dissolves it. A group that has gone shows nothing.
/// Thread: GUI thread.
class GroupInspector final : public InspectorContent {
public:
    GroupInspector(PatchViewFeed& feed, const UUID& groupID, std::function<void()> onClose, QWidget* parent = nullptr);
    ~GroupInspector() override;

    void refresh() override;

    InspectorDial* volumeDial() const noexcept { return dial_; }
    InspectorSwitch* muteSwitch() const noexcept { return mute_; }
    QLineEdit* nameField() const noexcept { return name_; }
    QLabel* membersHeading() const noexcept { return membersHeading_; }
    /// The members' remove buttons, in the members' order.
    const std::vector<QPushButton*>& removeButtons() const noexcept { return removeButtons_; }
    /// The "Mitglied hinzufügen" menu; hidden while nothing can join.
    QToolButton* addMenu() const noexcept { return add_; }
    QPushButton* dissolveButton() const noexcept { return dissolve_; }

private:
    std::optional<LinkGroup> group() const;
    void showMembers(const LinkGroup& group);

    PatchViewFeed& feed_;
    GraphStore& store_;
    GraphStore::WeakRef weakStore_;
    UUID groupID_;
    std::function<void()> onClose_;
    InspectorDial* dial_ = nullptr;
    InspectorSwitch* mute_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* membersHeading_ = nullptr;
    QVBoxLayout* members_ = nullptr;
    QWidget* memberRows_ = nullptr;
    std::vector<QPushButton*> removeButtons_;
    QToolButton* add_ = nullptr;
    QPushButton* dissolve_ = nullptr;
    /// What the member rows and the menu show, to make them anew only when it changes.
    std::vector<std::string> shownMembers_;
    std::vector<std::string> shownCandidates_;
};

}  // namespace fw
