// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <map>
#include <vector>

#include "App/Hotkeys/HotkeyAction.hpp"
#include "Foundation/Subscription.hpp"
#include "Foundation/UUID.hpp"
#include "UI/Settings/ShortcutsSettingsModel.hpp"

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
/// it, registers everything again and tells its change. The tab follows the registry's changes and the
/// patches' changes that touch its choices and cards (names, lists); each row, keyed by its action or
/// card hotkey, is redrawn only when what it shows differs, so a recording is never disturbed.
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

    /// Reads every row again from the registry and the device store; redraws the rows that differ.
    void refresh();
    /// How many rows were redrawn or made so far (for tests that count the work a change causes).
    int rowRedrawCount() const noexcept { return rowRedraws_; }

private:
    struct ActionRowView;
    struct CardRowState {
        QWidget* widget;
        CardRowView view;
        ShortcutsSettings::CardRow model;
        bool enabled;
    };

    void buildActionRow(SettingsSection& section, HotkeyAction action);
    void refreshActionRow(ActionRowView& row, bool enabled);
    void refreshCardRows(bool enabled);
    CardRowState makeCardRow(const ShortcutsSettings::CardRow& model, bool enabled);

    SettingsServices& services_;
    GlobalHotkeys& hotkeys_;
    ToggleSwitch* enabled_;
    std::vector<SettingsSection*> groupSections_;
    std::map<HotkeyAction, std::unique_ptr<ActionRowView>> actionRows_;
    SettingsSection* cardSection_;
    QWidget* cardRowsHost_;
    QVBoxLayout* cardRowsLayout_;
    std::vector<CardRowView> cardRows_;
    std::map<UUID, CardRowState> cardRowStates_;
    int rowRedraws_ = 0;
    std::vector<Subscription> observers_;
};

}  // namespace fw
