// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "Foundation/Subscription.hpp"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace fw {

class DriverSection;
class SettingsSection;
class ToggleSwitch;
struct SettingsServices;

/// The settings window's first tab, "Allgemein": start at login, the menu-bar icon, plug-ins, the
/// language, operation, the audio buffers, configuration export and import, the driver and the Stream
/// Deck. Each control writes its setting at once and shows the stored value, also when it changes
/// elsewhere; what a control does beyond storing runs only for the user's own changes, never for the
/// value it opens with. The driver rows and the Stream Deck section are read afresh each time the tab
/// is shown.
/// Thread: GUI thread.
class GeneralSettingsTab final : public QWidget {
public:
    GeneralSettingsTab(SettingsServices& services, QWidget* parent = nullptr);
    ~GeneralSettingsTab() override;

    // The controls, for the window's tests.
    ToggleSwitch& launchAtLoginSwitch() { return *launchAtLogin_; }
    ToggleSwitch& menuBarIconSwitch() { return *menuBarIcon_; }
    ToggleSwitch& pluginsOutOfProcessSwitch() { return *pluginsOutOfProcess_; }
    ToggleSwitch& feedbackSoundsSwitch() { return *feedbackSounds_; }
    QComboBox& languagePicker() { return *language_; }
    QRadioButton& linearTaperButton() { return *linearTaper_; }
    QRadioButton& perceptualTaperButton() { return *perceptualTaper_; }
    QSlider& ioSlider() { return *ioSlider_; }
    QSlider& primeSlider() { return *primeSlider_; }
    QLabel& ioCaption() { return *ioCaption_; }
    QLabel& primeCaption() { return *primeCaption_; }
    DriverSection& driverSection() { return *driver_; }
    SettingsSection& streamDeckSection() { return *streamDeck_; }
    QPushButton& streamDeckButton() { return *streamDeckButton_; }
    QComboBox& controlRebuildPicker() { return *controlRebuild_; }
    /// The language question while it is up.
    QMessageBox* languageQuestion() const { return languageQuestion_; }

    /// Reads the driver rows and the Stream Deck section again, as drawing the tab does.
    void refreshLookups();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildStart(class SettingsPage& page);
    void buildPlugins(SettingsPage& page);
    void buildLanguage(SettingsPage& page);
    void buildOperation(SettingsPage& page);
    void buildBuffers(SettingsPage& page);
    void buildConfiguration(SettingsPage& page);
    void buildDriver(SettingsPage& page);
    void buildStreamDeck(SettingsPage& page);
    /// Shows the stored values in the controls without running their handlers.
    void showStoredValues();
    void languageChosen(int index);

    SettingsServices& services_;
    /// The login item's status when the tab was made, and after a failed change.
    bool launchAtLoginState_ = false;
    ToggleSwitch* launchAtLogin_ = nullptr;
    ToggleSwitch* menuBarIcon_ = nullptr;
    ToggleSwitch* pluginsOutOfProcess_ = nullptr;
    QComboBox* language_ = nullptr;
    ToggleSwitch* feedbackSounds_ = nullptr;
    QRadioButton* perceptualTaper_ = nullptr;
    QRadioButton* linearTaper_ = nullptr;
    QSlider* ioSlider_ = nullptr;
    QLabel* ioCaption_ = nullptr;
    QSlider* primeSlider_ = nullptr;
    QLabel* primeCaption_ = nullptr;
    DriverSection* driver_ = nullptr;
    SettingsSection* streamDeck_ = nullptr;
    QPushButton* streamDeckButton_ = nullptr;
    QComboBox* controlRebuild_ = nullptr;
    QPointer<QMessageBox> languageQuestion_;
    std::vector<Subscription> observers_;
};

}  // namespace fw
