// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Settings/DriverSection.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Controls/AlertBox.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Settings/SettingsForm.hpp"
#include "UI/Settings/SettingsServices.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Shows the driver's state and runs its installation and removal from two buttons. What the rows
// say and which buttons are enabled comes from a DriverSectionModel, which refresh builds anew
// from the driver and copies into the widgets. Installing starts at once, while removing first
// passes through a question; both finish in callbacks that end in refresh. Those callbacks may run
// after the section is gone, so they hold it by QPointer and test it before use.
DriverSection::DriverSection(SettingsServices& services, QWidget* parent) : QWidget(parent), services_(services) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(4);
    auto* values = new QGridLayout;
    values->setHorizontalSpacing(12);
    values->setVerticalSpacing(4);
    installed_ = new QLabel(this);
    embedded_ = new QLabel(this);
    int line = 0;
    for (auto [title, value] : {std::pair{"Audiotreiber", installed_}, std::pair{"Mitgeliefert", embedded_}}) {
        values->addWidget(settingsLabel(uiText(title), this), line, 0);
        value->setFont(FerrowaveBrand::mono(12, QFont::Medium));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The row number moves on only here, after the title and its value have been placed on the
        // same line.
        values->addWidget(value, line++, 1, Qt::AlignRight);
    }
    column->addLayout(values);
    column->addSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    install_ = new QPushButton(this);
    remove_ = new QPushButton(uiText("Treiber entfernen …"), this);
    buttons->addStretch();
    buttons->addWidget(install_);
    buttons->addWidget(remove_);
    buttons->addStretch();
    column->addLayout(buttons);
    footnote_ = settingsFootnote({}, this);
    column->addWidget(footnote_);
    connect(install_, &QPushButton::clicked, this, [this] { install(); });
    connect(remove_, &QPushButton::clicked, this, [this] { askToRemove(); });
    // Comes last because it writes to both value labels, both buttons and the footnote, which must
    // exist by then.
    refresh();
}

void DriverSection::refresh() {
    model_ = DriverSectionModel::make(DriverSectionModel::Facts::read(services_.driver));
    installed_->setText(qs(model_.installedText));
    embedded_->setText(qs(model_.embeddedText));
    install_->setText(qs(model_.installLabel));
    install_->setEnabled(model_.installEnabled);
    remove_->setEnabled(model_.removeEnabled);
    footnote_->setText(qs(model_.footnote));
}

void DriverSection::install() {
    services_.driver.installEmbeddedDriverAndRecover(services_.driverDevices, services_.alerts,
                                                     [self = QPointer(this)] {
                                                         if (self) self->refresh();
                                                     });
}

void DriverSection::askToRemove() {
    const ModalAlert question = DriverSectionModel::removalQuestion(services_.driver.installedDriverPath().parent_path());
    showAlert(this, question, [self = QPointer(this)](std::size_t button) {
        // Button 0 is the first label of removalQuestion, the one that confirms. Changing the
        // order of the labels there would change what this test accepts.
        if (self && button == 0) self->remove();
    });
}

void DriverSection::remove() {
    // The devices are captured apart from the section, because services_ can't be reached once the
    // section is deleted. The weak pointer doesn't keep them alive for the length of the command.
    services_.driver.remove([self = QPointer(this), weak = std::weak_ptr(services_.driverDevices)](PrivilegedResult result) {
        // A cancelled command is the user's own answer; a command that failed is not silent.
        if (self && result.outcome == PrivilegedResult::Outcome::failed) {
            // A negative status is reported as a command that never started, and others are named
            // in the text: 1 gives "Status 1".
            const ModalAlert failure{
                localized("Treiber-Entfernung fehlgeschlagen"),
                result.status < 0
                    ? localized("Der Befehl ließ sich nicht starten — der Treiber bleibt installiert.")
                    : localizedFormat("Der Befehl endete mit Status %d — der Treiber bleibt installiert.", result.status),
                {},
                ModalAlert::Style::warning};
            FWLog::warn(FWLog::Category::app, failure.title + ": " + failure.message);
            showAlert(self, failure);
        }
        // The patches re-read their devices once the audio server is back, whatever the outcome.
        DispatchQueue::main().asyncAfter(fromSeconds(refreshAfterRemovalSeconds), [weak] {
            // Captures nothing of the section, so the devices are read again even if the settings
            // were closed in the meantime. If the devices are gone, nothing happens.
            if (const auto devices = weak.lock()) devices->requestMicAndRefreshAll();
        });
        if (self) self->refresh();
    });
}

}  // namespace fw
