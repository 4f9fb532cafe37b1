// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/QuickConfigRow.hpp"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>

#include "App/DeviceStore/ConfigTransfer.hpp"
#include "App/DeviceStore/DevicesStore.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Controls/AccessoryAlert.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/MenuBar/PanelButton.hpp"
#include "UI/MenuBar/PanelMenus.hpp"
#include "UI/MenuBar/PanelStyle.hpp"

namespace fw {

QuickConfigRow::QuickConfigRow(DevicesStore& devices, AfterPanelHides afterPanelHides, QWidget* parent)
    : QWidget(parent), devices_(devices), afterPanelHides_(std::move(afterPanelHides)) {
    button_ = PanelStyle::menuRow(*this, "rectangle.stack", uiText("Profil"), [this] { popUpMenu(*button_, makeMenu()); });
    refresh();
}

std::string QuickConfigRow::title(const std::vector<std::string>& profiles) {
    return profiles.empty() ? localized("Speichern …") : localized("Wechseln …");
}

void QuickConfigRow::refresh() {
    profiles_ = ConfigTransfer::listProfiles();
    updateTitle();
}

void QuickConfigRow::updateTitle() {
    button_->setLook(PanelStyle::menuButtonLook(qs(title(profiles_))));
}

std::unique_ptr<QMenu> QuickConfigRow::makeMenu() {
    auto menu = std::make_unique<QMenu>();
    for (const std::string& name : profiles_)
        menu->addAction(qs(name), this, [this, name] {
            // A profile that cannot be read leaves every patch as it was; the log says why.
            try {
                ConfigTransfer::loadProfile(name, devices_);
            } catch (const std::exception& error) {
                FWLog::warn(FWLog::Category::app, "Profil \"" + name + "\" nicht geladen: " + error.what());
            }
        });
    if (!profiles_.empty()) menu->addSeparator();
    menu->addAction(uiText("Aktuelles als Profil speichern …"), this, [this] { saveDialog(); });
    if (!profiles_.empty()) {
        QMenu* remove = menu->addMenu(uiText("Profil löschen"));
        for (const std::string& name : profiles_)
            remove->addAction(qs(name), this, [this, name] {
                ConfigTransfer::deleteProfile(name);
                refresh();
            });
    }
    return menu;
}

void QuickConfigRow::saveDialog() {
    QPointer<QuickConfigRow> row(this);
    DevicesStore::WeakRef devices = devices_.weakRef();
    afterPanelHides_([row, devices] {
        auto* name = new QLineEdit;
        name->setPlaceholderText(uiText("Name des Profils"));
        name->setFixedSize(220, 24);
        AccessoryAlert::open(uiText("Profil speichern"), uiText("Speichert alle virtuellen Geräte als benanntes Setup."),
                             name, {uiText("Speichern"), uiText("Abbrechen")}, [=](std::size_t button) {
                                 const std::string text = utf8(name->text());
                                 DevicesStore* store = devices.get();
                                 if (button != 0 || text.empty() || !store) return;
                                 try {
                                     ConfigTransfer::saveProfile(text, *store);
                                 } catch (const std::exception& error) {
                                     FWLog::warn(FWLog::Category::app,
                                                 "Profil \"" + text + "\" nicht gespeichert: " + error.what());
                                 }
                                 if (row) row->refresh();
                             });
    });
}

}  // namespace fw
