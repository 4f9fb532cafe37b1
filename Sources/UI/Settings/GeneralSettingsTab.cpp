// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Settings/GeneralSettingsTab.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>

#include "App/Shell/AppLanguage.hpp"
#include "App/Shell/AppSoundFeedback.hpp"
#include "App/Shell/FeedbackSounds.hpp"
#include "App/Shell/LoginItem.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Controls/AlertBox.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Settings/DriverSection.hpp"
#include "UI/Settings/GeneralSettingsRules.hpp"
#include "UI/Settings/SettingsForm.hpp"
#include "UI/Settings/SettingsPage.hpp"
#include "UI/Settings/SettingsSection.hpp"
#include "UI/Settings/SettingsServices.hpp"
#include "UI/Settings/ToggleSwitch.hpp"
#include "UI/Shell/FerrowaveApp.hpp"

namespace fw {
namespace {

// Builds the form of general settings section by section and keeps its controls in step with the
// stored defaults. Most handlers only write a key; the write comes back through an observer to
// showStoredValues, which sets the controls and captions again with their signals blocked. The
// login item is the exception: its state lives in a member instead of the defaults. What cannot be
// observed, the driver and the streamDeck_ section, is looked up whenever the tab is shown. The
// controls must all exist before showStoredValues or refreshLookups runs, since both use the
// pointers unchecked.
constexpr std::string_view kPluginsKey = AudioUnitDescriptor::outOfProcessDefaultsKey;
constexpr std::string_view kSoundsKey = FeedbackSounds::enabledKey;
constexpr std::string_view kMenuBarIconKey = FerrowaveApp::menuBarIconEnabledKey;

UserDefaults& defaults() { return UserDefaults::standard(); }

// The fallback is what a switch shows while its key holds no boolean; each caller passes the
// default of its own setting.
bool storedBool(std::string_view key, bool fallback) { return defaults().boolValue(key).value_or(fallback); }

// The slider counts positions, not frames: the five ioSteps give the range 0 to 4, and stepAt
// turns a position back into frames. The page step is set to 1 because Qt's default of 10 would
// jump across the whole range.
QSlider* stepSlider(int positions, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, positions - 1);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    return slider;
}

// Adds only the labels. An entry's index is therefore the one link to its value, and the handlers
// look it up in a list of the same order.
template <typename Value>
QComboBox* picker(const std::vector<GeneralSettings::Choice<Value>>& choices, QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (const auto& choice : choices) box->addItem(qs(choice.label));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

}  // namespace

// The order matters: the build methods create the controls, showStoredValues then fills them, and
// the observers come last. The login state is read from the login item itself, before any control
// exists.
GeneralSettingsTab::GeneralSettingsTab(SettingsServices& services, QWidget* parent)
    : QWidget(parent), services_(services), launchAtLoginState_(services.loginItem.isEnabled()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* page = new SettingsPage(this);
    column->addWidget(page);
    buildStart(*page);
    buildPlugins(*page);
    buildLanguage(*page);
    buildOperation(*page);
    buildBuffers(*page);
    buildConfiguration(*page);
    buildDriver(*page);
    buildStreamDeck(*page);
    // Adds the stretch below the last section, so it has to follow all the build calls.
    page->finish();

    showStoredValues();
    // A change to any of these keys sets all the controls again, whether this tab or other code
    // wrote it. The slider captions depend on this, because the slider handlers only store a step
    // and leave the text alone.
    for (const std::string_view key :
         {kMenuBarIconKey, kPluginsKey, AppLanguage::choiceKey, kSoundsKey, GeneralSettings::gainTaperLinearKey,
          GeneralSettings::ioBufferFramesKey, GeneralSettings::primeFramesKey, GeneralSettings::controlRebuildKey})
        observers_.push_back(defaults().observe(std::string(key), [this] { showStoredValues(); }));
}

GeneralSettingsTab::~GeneralSettingsTab() = default;

void GeneralSettingsTab::buildStart(SettingsPage& page) {
    SettingsSection* section = page.addSection(uiText("Start"));
    launchAtLogin_ = new ToggleSwitch;
    section->addRow(settingsControlRow(uiText("Bei Anmeldung starten"), launchAtLogin_,
                                       uiText("Ferrowave startet dann direkt in der Systemleiste — laufende Geräte nehmen "
                                              "ihren Betrieb automatisch wieder auf (Auto-Resume).")));
    // Registers or unregisters the login item at once. If that fails, the state is asked from the
    // item again instead of being taken from the switch.
    connect(launchAtLogin_, &ToggleSwitch::clicked, this, [this](bool on) {
        LoginItem& item = services_.loginItem;
        const bool done = on ? item.registerItem() : item.unregisterItem();
        // A refused change shows what the desktop will actually do.
        launchAtLoginState_ = done ? on : item.isEnabled();
        // Called directly because no defaults key stands behind this switch, so no observer would
        // run. After a refused change this moves the switch back from where the click left it.
        showStoredValues();
    });

    menuBarIcon_ = new ToggleSwitch;
    section->addRow(settingsControlRow(uiText("Symbol in der Systemleiste anzeigen"), menuBarIcon_,
                                       uiText("Ohne Symbol bleibt Ferrowave über die Taskleiste und das Hauptfenster "
                                              "erreichbar; Audio läuft unverändert weiter.")));
    connect(menuBarIcon_, &ToggleSwitch::clicked, this, [this](bool on) {
        defaults().set(kMenuBarIconKey, on);
        // The callback is optional and runs only for a click that switches the icon off. The same
        // change made elsewhere just moves the switch through the observer.
        if (!on && services_.menuBarIconSwitchedOff) services_.menuBarIconSwitchedOff();
    });
}

void GeneralSettingsTab::buildPlugins(SettingsPage& page) {
    SettingsSection* section = page.addSection(uiText("Plugins"));
    pluginsOutOfProcess_ = new ToggleSwitch;
    section->addRow(settingsControlRow(
        uiText("Fremd-Plugins in eigenem Prozess laden"), pluginsOutOfProcess_,
        uiText("Effekt-Plugins anderer Hersteller laufen dann in einem eigenen Plugin-Dienst statt in Ferrowave. Hilft "
               "bei Plugins, die abstürzen oder keine eigene Oberfläche zeigen. Greift, wenn das Plugin das nächste "
               "Mal geladen wird.")));
    connect(pluginsOutOfProcess_, &ToggleSwitch::clicked, this, [](bool on) { defaults().set(kPluginsKey, on); });
}

void GeneralSettingsTab::buildLanguage(SettingsPage& page) {
    SettingsSection* section = page.addSection(uiText("Sprache"));
    language_ = picker(GeneralSettings::languageChoices(), this);
    section->addRow(settingsControlRow(uiText("Sprache der App"), language_,
                                       uiText("Die Sprache wechselt erst nach einem Neustart der App.")));
    // Qt emits activated only when the user picks an entry, but also when it is the current one
    // again; languageChosen drops that case.
    connect(language_, &QComboBox::activated, this, [this](int index) { languageChosen(index); });
}

void GeneralSettingsTab::buildOperation(SettingsPage& page) {
    SettingsSection* section = page.addSection(uiText("Bedienung"));
    feedbackSounds_ = new ToggleSwitch;
    section->addRow(settingsControlRow(uiText("Bediengeräusche"), feedbackSounds_,
                                       uiText("Kurzes Feedback beim Einstecken, Lösen und Ändern der Lautstärke. Gilt "
                                              "auch für externe Steuerung wie Stream Deck.")));
    connect(feedbackSounds_, &ToggleSwitch::clicked, this, [this](bool on) {
        defaults().set(kSoundsKey, on);
        // A sample of what the user just switched on.
        if (on) services_.sounds.play(AppSoundFeedback::Event::cableConnected);
    });

    auto* radios = new QWidget;
    auto* radioColumn = new QVBoxLayout(radios);
    radioColumn->setContentsMargins(0, 0, 0, 0);
    radioColumn->setSpacing(4);
    perceptualTaper_ = new QRadioButton(uiText("Gehörrichtig (Standard)"), radios);
    linearTaper_ = new QRadioButton(uiText("Linear"), radios);
    // A button group is exclusive by default, so checking one radio button unchecks the other. It
    // belongs to the radios widget and is deleted with it.
    auto* group = new QButtonGroup(radios);
    for (QRadioButton* radio : {perceptualTaper_, linearTaper_}) {
        group->addButton(radio);
        radioColumn->addWidget(radio);
    }
    section->addRow(settingsControlRow(
        uiText("Regler-Verhalten"), radios,
        uiText("Gehörrichtig: 50 % klingt auf Software-Reglern genauso halb so laut wie auf Hardware-Reglern. Linear "
               "ist das alte Verhalten (50 % = −6 dB). Gespeicherte Lautstärken bleiben gleich, nur Regler-Positionen "
               "und Prozente rücken um.")));
    connect(perceptualTaper_, &QRadioButton::clicked, this, [] { defaults().set(GeneralSettings::gainTaperLinearKey, false); });
    connect(linearTaper_, &QRadioButton::clicked, this, [] { defaults().set(GeneralSettings::gainTaperLinearKey, true); });
}

// Both sliders go the same way round: moving ioSlider_ to position 3 stores 512, and the observer
// then shows position 3 again with the caption for 512 frames, 10.7 ms. With Qt's default
// tracking, a drag also stores the steps it passes on the way.
void GeneralSettingsTab::buildBuffers(SettingsPage& page) {
    using namespace GeneralSettings;
    SettingsSection* section = page.addSection(uiText("Audio-Puffer"));
    ioSlider_ = stepSlider(int(ioSteps.size()), this);
    // Created empty; showStoredValues writes the caption once the stored count is read.
    ioCaption_ = settingsFootnote({}, this);
    primeSlider_ = stepSlider(int(primeSteps.size()), this);
    primeCaption_ = settingsFootnote({}, this);
    section->addRow(settingsStackRow({settingsLabel(uiText("IO-Puffergröße")), ioSlider_, ioCaption_}, 2));
    section->addRow(settingsStackRow({settingsLabel(uiText("Ring-Vorlauf")), primeSlider_, primeCaption_,
                                      settingsFootnote(uiText("Greift beim nächsten Start eines Geräts (Power aus/an)."))},
                                     2));
    // The slider moves only through the user (the stored value is shown under a blocker), so every
    // change here is theirs and stores a step.
    connect(ioSlider_, &QSlider::valueChanged, this,
            [](int position) { defaults().set(ioBufferFramesKey, std::int64_t(stepAt(ioSteps, position))); });
    // A stored count between two steps stays as it is until the user moves the slider. With 896
    // stored the slider stands at position 1, and the next move to position 2 stores 1024.
    connect(primeSlider_, &QSlider::valueChanged, this,
            [](int position) { defaults().set(primeFramesKey, std::int64_t(stepAt(primeSteps, position))); });
}

void GeneralSettingsTab::buildConfiguration(SettingsPage& page) {
    SettingsSection* section = page.addSection(uiText("Konfiguration"));
    auto* buttons = new QWidget;
    auto* line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* exportButton = new QPushButton(uiText("Konfiguration exportieren …"), buttons);
    auto* importButton = new QPushButton(uiText("Konfiguration importieren …"), buttons);
    // This stretch and the one after the buttons share the spare width, which keeps the pair
    // centred.
    line->addStretch();
    line->addWidget(exportButton);
    line->addWidget(importButton);
    line->addStretch();
    section->addRow(settingsStackRow(
        {buttons, settingsFootnote(uiText("Alle virtuellen Geräte, Einstellungen und Presets als eine Datei sichern "
                                          "oder übertragen."))}));
    connect(exportButton, &QPushButton::clicked, this, [this] {
        if (services_.exportConfiguration) services_.exportConfiguration();
    });
    // Whether the buttons are enabled is decided once, while the tab is built, so the callbacks
    // have to be set in the services before that. The handlers test them again at the click, since
    // services_ is a reference and calling an empty std::function would throw.
    importButton->setEnabled(bool(services_.importConfiguration));
    exportButton->setEnabled(bool(services_.exportConfiguration));
    connect(importButton, &QPushButton::clicked, this, [this] {
        if (services_.importConfiguration) services_.importConfiguration();
    });
}

void GeneralSettingsTab::buildDriver(SettingsPage& page) {
    SettingsSection* section = page.addSection(uiText("Treiber"));
    // Made without a parent; addRow hands it to the section's panel, which then owns it.
    driver_ = new DriverSection(services_);
    section->addRow(driver_);
}

// The section and its button are kept as members because refreshLookups decides later whether the
// section is visible, what the button says and whether it is enabled. Until the tab is first shown
// the button has no text.
void GeneralSettingsTab::buildStreamDeck(SettingsPage& page) {
    streamDeck_ = page.addSection(QStringLiteral("Stream Deck"));
    streamDeckButton_ = new QPushButton;
    auto* buttonLine = new QWidget;
    auto* line = new QHBoxLayout(buttonLine);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(streamDeckButton_);
    line->addStretch();
    streamDeck_->addRow(settingsStackRow(
        {buttonLine, settingsFootnote(uiText("Öffnet die Stream-Deck-App von Elgato — sie übernimmt die Installation "
                                             "des Ferrowave-Plugins."))}));
    connect(streamDeckButton_, &QPushButton::clicked, this, [this] { StreamDeckPluginInstall::install(services_.streamDeck); });

    controlRebuild_ = picker(GeneralSettings::controlRebuildChoices(), this);
    streamDeck_->addRow(settingsControlRow(
        uiText("Zustand neu aufbauen"), controlRebuild_,
        uiText("Wie oft Ferrowave Namen, Werte und Symbole fürs Stream Deck neu zusammenstellt — die Pegel laufen immer "
               "flüssig. Kleiner: Änderungen von außen (Lautstärketasten, Geräte) erscheinen schneller, kostet aber "
               "mehr Leistung. Ruckelt Ferrowave, einen größeren Wert wählen.")));
    // The list is built anew and indexed like the picker's entries, so index 2 stores 200 and
    // index 4 stores 0. An index outside the list would make at() throw.
    connect(controlRebuild_, &QComboBox::activated, this, [](int index) {
        defaults().set(GeneralSettings::controlRebuildKey, GeneralSettings::controlRebuildChoices().at(index).value);
    });
}

// Reads everything again on each call instead of tracking what changed, so it can run at any time
// once the controls exist.
void GeneralSettingsTab::showStoredValues() {
    using namespace GeneralSettings;
    // The blockers last until the end of the method and then restore each control's previous
    // blocking state. Without them the sliders would write while being set: opening the tab with
    // 896 stored would move primeSlider_ to position 1 and overwrite the value with 768.
    const QSignalBlocker blockers[] = {QSignalBlocker(launchAtLogin_),    QSignalBlocker(menuBarIcon_),
                                       QSignalBlocker(pluginsOutOfProcess_), QSignalBlocker(language_),
                                       QSignalBlocker(feedbackSounds_),   QSignalBlocker(perceptualTaper_),
                                       QSignalBlocker(linearTaper_),      QSignalBlocker(ioSlider_),
                                       QSignalBlocker(primeSlider_),      QSignalBlocker(controlRebuild_)};
    launchAtLogin_->setChecked(launchAtLoginState_);
    menuBarIcon_->setChecked(storedBool(kMenuBarIconKey, true));
    pluginsOutOfProcess_->setChecked(storedBool(kPluginsKey, false));
    // A stored language that is not in the list gives -1, which leaves the picker without a
    // selection.
    language_->setCurrentIndex(indexOf(languageChoices(), defaults().stringValue(AppLanguage::choiceKey).value_or("")));
    feedbackSounds_->setChecked(storedBool(kSoundsKey, true));
    const bool linear = storedBool(gainTaperLinearKey, false);
    linearTaper_->setChecked(linear);
    // An exclusive group ignores unchecking its checked button, so going from linear to perceptual
    // takes effect here, where checking this button releases the other.
    perceptualTaper_->setChecked(!linear);
    const std::int64_t io = storedIOBufferFrames(defaults());
    ioSlider_->setValue(ioPosition(io));
    // The caption gets the stored count, not the slider's step: for 384 the slider stands at 0
    // while the text says 384 frames and 8.0 ms.
    ioCaption_->setText(qs(GeneralSettings::ioCaption(io)));
    const std::int64_t prime = storedPrimeFrames(defaults());
    primeSlider_->setValue(primePosition(prime));
    primeCaption_->setText(qs(GeneralSettings::primeCaption(prime)));
    // Without a stored number the default 200 selects index 2; a number that no entry has, such as
    // 300, selects nothing.
    controlRebuild_->setCurrentIndex(indexOf(controlRebuildChoices(), storedControlRebuildMs(defaults())));
}

// Stores the choice first and asks about the restart afterwards. Any answer other than restarting
// puts the earlier choice back.
void GeneralSettingsTab::languageChosen(int index) {
    const auto choices = GeneralSettings::languageChoices();
    if (index < 0 || index >= int(choices.size())) return;
    // Read before the new choice is written, because the callback below needs it to undo the
    // change.
    const std::string before = defaults().stringValue(AppLanguage::choiceKey).value_or("");
    // Picking the current language again neither writes nor asks.
    if (choices[std::size_t(index)].value == before) return;
    defaults().set(AppLanguage::choiceKey, choices[std::size_t(index)].value);

    const ModalAlert question{localized("Sprache wechseln?"),
                              localized("Ferrowave muss dafür neu starten. Laufende Verbindungen werden getrennt und "
                                        "danach automatisch wieder aufgebaut."),
                              {localized("Jetzt neu starten"), localized("Später")}};
    // The callback holds the tab through a QPointer and the earlier choice by value, so it can
    // still finish when the tab is gone before the answer. The button number follows the order of
    // the labels above: 0 restarts now, 1 is later.
    languageQuestion_ = showAlert(this, question, [self = QPointer(this), before](std::size_t button) {
        if (button == 0) {
            // Done before the relaunch, and also when the tab no longer exists; only the relaunch
            // callback has to be reached through the tab.
            AppLanguage::storeLanguageList(defaults());
            if (self && self->services_.relaunch) self->services_.relaunch();
        } else {
            // Shown under a blocker, so putting the old choice back asks nothing again.
            defaults().set(AppLanguage::choiceKey, before);
        }
    });
}

// Nothing reports changes to these lookups, so their result is as old as the last call. The build
// methods must have run, since driver_ and the section's pointers are used unchecked.
void GeneralSettingsTab::refreshLookups() {
    driver_->refresh();
    using namespace StreamDeckPluginInstall;
    // Hides the whole section, header included, while the app is not installed. The button's label
    // depends on whether the plug-in is installed, and it can be pressed only when a package is
    // found.
    streamDeck_->setVisible(streamDeckAppInstalled(services_.streamDeck));
    streamDeckButton_->setText(qs(installButtonLabel(pluginInstalled(services_.streamDeck))));
    streamDeckButton_->setEnabled(packageLocation(services_.streamDeck).has_value());
}

// Qt sends this event each time the tab becomes visible, so a driver or plug-in installed in the
// meantime shows up when the user comes back to it.
void GeneralSettingsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshLookups();
}

}  // namespace fw
