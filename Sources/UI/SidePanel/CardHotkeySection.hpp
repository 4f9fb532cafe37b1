// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <string>

#include "App/Hotkeys/HotkeyCard.hpp"

class QLabel;
class QVBoxLayout;

namespace fw {

class DrawerIconButton;
class GlobalHotkeys;
class HotkeyRecorderButton;

/// The foot of the inspector for a source, an output, a chain or a channel pair: the system-wide key
/// combination that toggles the card, recorded, shown and removed through the program's hotkey
/// registry, with one notice when the keys are also used elsewhere, were refused by the desktop, or
/// hotkeys are switched off. Shown, it hands the registry the card's current name as the hotkey's
/// label; each change it makes reads the registry afresh.
/// Thread: GUI thread.
class CardHotkeySection final : public QWidget {
public:
    CardHotkeySection(GlobalHotkeys& hotkeys, HotkeyCard card, std::string label, QWidget* parent = nullptr);

    HotkeyRecorderButton* recorder() const noexcept { return recorder_; }
    DrawerIconButton* removeButton() const noexcept { return remove_; }
    /// The notice shown, or null.
    QLabel* notice() const noexcept { return notice_; }
    QLabel* actionText() const noexcept { return action_; }

private:
    /// Builds the section from what the registry holds now.
    void rebuild();

    GlobalHotkeys& hotkeys_;
    HotkeyCard card_;
    std::string label_;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    HotkeyRecorderButton* recorder_ = nullptr;
    DrawerIconButton* remove_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* action_ = nullptr;
};

}  // namespace fw
