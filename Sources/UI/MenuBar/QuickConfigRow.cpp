// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/QuickConfigRow.hpp"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <optional>

#include "App/DeviceStore/ConfigTransfer.hpp"
#include "App/DeviceStore/DevicesStore.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Controls/AccessoryAlert.hpp"
#include "UI/Controls/AlertBox.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/MenuBar/PanelButton.hpp"
#include "UI/MenuBar/PanelMenus.hpp"
#include "UI/MenuBar/PanelStyle.hpp"

namespace fw {
namespace {

/// Saves the profile; why nothing was written, in the user's words, or none when it was. The log keeps
/// the path as well.
std::optional<std::string> save(const std::string& name, const DevicesStore& devices) {
    // Runs a panel row whose button opens a menu of saved profiles, built from the list that
    // refresh() last read. Loading and deleting run straight from the menu's actions, while saving
    // goes through saveDialog(), which waits for the panel to go and so must not rely on the row
    // still existing. A failed save comes back as a reason text, is shown as a warning and leaves
    // its name in the shared string for the next dialog.
    try {
        ConfigTransfer::saveProfile(name, devices);
        return std::nullopt;
    } catch (const FileError& error) {
        FWLog::warn(FWLog::Category::app, "Profil \"" + name + "\" nicht gespeichert: " + error.what());
        return FileIO::reason(error);
    } catch (const std::exception& error) {
        FWLog::warn(FWLog::Category::app, "Profil \"" + name + "\" nicht gespeichert: " + error.what());
        return error.what();
    }
}

}  // namespace

QuickConfigRow::QuickConfigRow(DevicesStore& devices, AfterPanelHides afterPanelHides, UnsavedName unsavedName,
                               QWidget* parent)
    : QWidget(parent),
      devices_(devices),
      afterPanelHides_(std::move(afterPanelHides)),
      unsavedName_(std::move(unsavedName)) {
    // The lambda reads button_ at the click, by which time menuRow() has returned and the member
    // is set.
    button_ = PanelStyle::menuRow(*this, "rectangle.stack", uiText("Profil"), [this] { popUpMenu(*button_, makeMenu()); });
    // Has to follow the line above, since updateTitle() writes to button_.
    refresh();
}

std::string QuickConfigRow::title(const std::vector<std::string>& profiles) {
    return profiles.empty() ? localized("Speichern …") : localized("Wechseln …");
}

std::string QuickConfigRow::saveFailure(std::string_view name, std::string_view reason) {
    return localizedFormat("Das Profil „%s“ wurde nicht gespeichert — %s.", std::string(name), std::string(reason));
}

// Title and menu both work from profiles_, so the two agree until the next call even if the stored
// profiles change in between.
void QuickConfigRow::refresh() {
    profiles_ = ConfigTransfer::listProfiles();
    updateTitle();
}

void QuickConfigRow::updateTitle() {
    button_->setLook(PanelStyle::menuButtonLook(qs(title(profiles_))));
}

// Each action has the row as its context object, so Qt drops the connection when the row is
// destroyed and a menu that outlives it cannot call into it. The names are captured by value
// because refresh() replaces profiles_.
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
    // Without profiles the menu consists of the save entry alone, with neither separator nor
    // delete submenu.
    if (!profiles_.empty()) menu->addSeparator();
    menu->addAction(uiText("Aktuelles als Profil speichern …"), this, [this] { saveDialog(); });
    if (!profiles_.empty()) {
        QMenu* remove = menu->addMenu(uiText("Profil löschen"));
        for (const std::string& name : profiles_)
            remove->addAction(qs(name), this, [this, name] {
                ConfigTransfer::deleteProfile(name);
                // Reads the list again, so deleting the last profile also turns the title back to
                // "Speichern …".
                refresh();
            });
    }
    return menu;
}

void QuickConfigRow::saveDialog() {
    // The row and the store may both be gone when the dialog is answered, so the task captures a
    // QPointer and a weak reference instead of `this`. The unsaved name is captured as a shared
    // pointer, which keeps the string alive without the row.
    QPointer<QuickConfigRow> row(this);
    DevicesStore::WeakRef devices = devices_.weakRef();
    afterPanelHides_([row, devices, unsaved = unsavedName_] {
        auto* name = new QLineEdit(qs(*unsaved));
        name->setPlaceholderText(uiText("Name des Profils"));
        name->setFixedSize(220, 24);
        AccessoryAlert::open(uiText("Profil speichern"), uiText("Speichert alle virtuellen Geräte als benanntes Setup."),
                             name, {uiText("Speichern"), uiText("Abbrechen")}, [=](std::size_t button) {
                                 const std::string text = utf8(name->text());
                                 DevicesStore* store = devices.get();
                                 // Cleared for either button, so cancelling forgets the offered
                                 // name too. If saving "Live" fails, the string is filled again
                                 // below and the next dialog opens with "Live"; cancelling that
                                 // one leaves the field after it empty.
                                 unsaved->clear();
                                 // Button 0 is "Speichern", the first title in the list above.
                                 if (button != 0 || text.empty() || !store) return;
                                 if (const auto failure = save(text, *store)) {
                                     // The panel has gone: the warning stands alone, and the next dialog
                                     // offers the name again.
                                     *unsaved = text;
                                     showAlert(nullptr, ModalAlert{.title = localized("Profil speichern"),
                                                                   .message = saveFailure(text, *failure),
                                                                   .style = ModalAlert::Style::warning});
                                 }
                                 // Also reached after a failed save. A row that has gone needs no
                                 // update, as a new one reads the profiles in its constructor.
                                 if (row) row->refresh();
                             });
    });
}

}  // namespace fw
