// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <map>
#include <vector>

#include "App/Hotkeys/HotkeyAction.hpp"
#include "Foundation/Subscription.hpp"
#include "Foundation/UUID.hpp"

class QAbstractButton;
class QComboBox;
class QLabel;
class QVBoxLayout;

namespace fw {

class GlobalHotkeys;
class HotkeyRecorderButton;
class SettingsSection;
class ToggleSwitch;
struct SettingsServices;

/// The settings window's "Kurzbefehle" tab: the master switch of all global hotkeys, one row per action
/// in its group (the recorder, the reset, what it works on and, for the master steps, how far, with a
/// warning when the combination is used twice or the desktop refused it), and the card hotkeys made in
/// the inspector, each with a delete button. Every write goes through the hotkey registry, which stores
/// it and registers everything again; then every row reads its state afresh. A change of the patches
/// refreshes the choices and the marks of cards that are gone, without disturbing a recording.
/// Thread: GUI thread.
class ShortcutsSettingsTab final : public QWidget {
public:
    ShortcutsSettingsTab(SettingsServices& services, QWidget* parent = nullptr);
    ~ShortcutsSettingsTab() override;

    // The controls, for the window's tests.
    ToggleSwitch& enabledSwitch() { return *enabled_; }
    HotkeyRecorderButton& recorder(HotkeyAction action);
    QComboBox& targetPicker(HotkeyAction action);
    /// Only for the master steps.
    QComboBox* stepPicker(HotkeyAction action);
    QAbstractButton& resetButton(HotkeyAction action);
    /// The row's warning while one shows.
    QLabel* callout(HotkeyAction action);
    QWidget& actionSymbol(HotkeyAction action);
    SettingsSection& cardSection() { return *cardSection_; }
    /// The card hotkeys' rows in list order: their label, note and delete button.
    struct CardRowView {
        UUID id;
        QLabel* label;
        QLabel* orphanNote;
        QLabel* callout;
        QAbstractButton* remove;
    };
    const std::vector<CardRowView>& cardRows() const noexcept { return cardRows_; }

    /// Reads every row again from the registry and the device store.
    void refresh();

private:
    struct ActionRowView;

    void buildActionRow(SettingsSection& section, HotkeyAction action);
    void refreshActionRow(ActionRowView& row);
    void rebuildCardRows();

    SettingsServices& services_;
    GlobalHotkeys& hotkeys_;
    ToggleSwitch* enabled_;
    std::vector<SettingsSection*> groupSections_;
    std::map<HotkeyAction, std::unique_ptr<ActionRowView>> actionRows_;
    SettingsSection* cardSection_;
    QWidget* cardRowsHost_;
    QVBoxLayout* cardRowsLayout_;
    std::vector<CardRowView> cardRows_;
    std::vector<Subscription> observers_;
};

}  // namespace fw
