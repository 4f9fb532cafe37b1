// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/SystemOutputRow.hpp"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

#include "App/DeviceStore/SystemOutputStore.hpp"
#include "UI/Controls/AccessoryAlert.hpp"
#include "UI/Foundation/DetachedProgram.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/MenuBar/AirPlayReceivers.hpp"
#include "UI/MenuBar/PanelButton.hpp"
#include "UI/MenuBar/PanelMenus.hpp"
#include "UI/MenuBar/PanelStyle.hpp"
#include "UI/MenuBar/SystemOutputRules.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// A speaker found on the network becomes an output where the desktop's sound settings add it.
void openSoundSettings() {
    // Shows the default output as a button title and builds a new menu from the store's devices
    // whenever makeMenu() is called. Choosing an output or deleting a group only calls the store;
    // the title follows through the store's signals. SystemOutputRules sorts the devices and
    // decides what a new group contains, while receivers that are not outputs yet lead to the
    // desktop's sound settings. The group dialog runs after the panel has gone and therefore works
    // on its own copies.
    const std::pair<const char*, QStringList> tools[] = {
        {"gnome-control-center", {QStringLiteral("sound")}},
        {"pavucontrol", {}},
        {"systemsettings", {QStringLiteral("kcm_pulseaudio")}},
    };
    // Tried in this order until one starts; if none does, the click has no effect.
    for (const auto& [program, arguments] : tools)
        if (startDetachedProgram(QString::fromLatin1(program), arguments)) return;
}

void addHeading(QMenu& menu, const QString& text) {
    QAction* heading = menu.addAction(text);
    // A disabled action still shows its text but cannot be chosen, which makes it a heading.
    heading->setEnabled(false);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
}

}  // namespace

SystemOutputRow::SystemOutputRow(std::shared_ptr<SystemOutputStore> store, AirPlayReceivers& airPlay, AfterPanelHides afterPanelHides,
                                 QWidget* parent)
    : QWidget(parent), store_(std::move(store)), airPlay_(airPlay), afterPanelHides_(std::move(afterPanelHides)) {
    button_ = PanelStyle::menuRow(*this, "speaker.wave.2", uiText("Systemausgang"),
                                  [this] { popUpMenu(*button_, makeMenu()); });
    // The signals report later changes only, so the title for the present state is set here, after
    // button_ exists.
    updateLabel();
    outputsChanged_ = store_->outputsChanged.connect([this] { updateLabel(); });
    defaultChanged_ = store_->defaultUIDChanged.connect([this](const std::optional<std::string>&) { updateLabel(); });
    airPlay_.start();
}

SystemOutputRow::~SystemOutputRow() = default;

const std::vector<AudioDevice>& SystemOutputRow::outputs() const noexcept { return store_->outputs(); }

const std::optional<std::string>& SystemOutputRow::defaultUID() const noexcept { return store_->defaultUID(); }

void SystemOutputRow::updateLabel() {
    button_->setLook(PanelStyle::menuButtonLook(qs(SystemOutputRules::label(outputs(), defaultUID()))));
}

// The menu is a snapshot: a device or receiver that appears while it is open shows up at the next
// opening. Entries with nothing to list, such as the group heading and the delete submenu, are
// left out.
std::unique_ptr<QMenu> SystemOutputRow::makeMenu() {
    auto menu = std::make_unique<QMenu>();
    const auto lists = SystemOutputRules::lists(outputs());
    // The reference to `menu` is used only while this method runs. The action outlives it, and
    // with it the local lists, so it holds its own copy of the device.
    const auto addDevice = [this, &menu](const AudioDevice& device) {
        QAction* action = menu->addAction(qs(device.name), this, [this, device] { choose(device); });
        // Without a default the optional compares unequal to every uid, and no entry gets the
        // checkmark.
        if (device.uid == defaultUID()) action->setIcon(Symbols::icon("checkmark", Color::fwPaper()));
    };
    for (const AudioDevice& device : lists.plain) addDevice(device);
    if (!lists.groups.empty()) {
        menu->addSeparator();
        addHeading(*menu, uiText("Ausgabe-Gruppen"));
        for (const AudioDevice& device : lists.groups) addDevice(device);
    }
    const auto unlisted = SystemOutputRules::unlistedReceivers(airPlay_.receivers(), lists.airPlay);
    // The heading never stands alone: if there are receivers but `unlisted` is empty, each of them
    // matched a device in lists.airPlay, so that list has entries.
    if (!lists.airPlay.empty() || !airPlay_.receivers().empty()) {
        menu->addSeparator();
        addHeading(*menu, uiText("AirPlay"));
        for (const AudioDevice& device : lists.airPlay) addDevice(device);
        for (const auto& receiver : unlisted)
            menu->addAction(qs(receiver.name) + uiText(" — verbinden …"), this, [] { openSoundSettings(); });
    }
    // With no outputs this separator comes first; QMenu hides a leading separator by default.
    menu->addSeparator();
    menu->addAction(uiText("Neue Ausgabe-Gruppe …"), this, [this] { createGroupDialog(); });
    if (!lists.groups.empty()) {
        QMenu* remove = menu->addMenu(uiText("Gruppe löschen"));
        // The uid is copied into the action because `lists` ends with this method.
        for (const AudioDevice& group : lists.groups)
            remove->addAction(qs(group.name), this, [this, uid = group.uid] { store_->destroyGroup(uid); });
    }
    return menu;
}

void SystemOutputRow::choose(const AudioDevice& device) { store_->setDefaultOutput(device.uid); }

void SystemOutputRow::createGroupDialog() {
    // Taken while the row still exists. The dialog keeps this list as it is, so devices that come
    // or go meanwhile do not change its checkboxes.
    const std::vector<AudioDevice> candidates = SystemOutputRules::lists(outputs()).candidates;
    if (candidates.empty()) return;
    // The dialog opens once the panel and this row have gone; it keeps the store it creates the group in.
    afterPanelHides_([candidates, store = store_] {
        auto* accessory = new QWidget;
        accessory->setFixedSize(SystemOutputRules::accessoryWidth,
                                SystemOutputRules::accessoryHeight(static_cast<int>(candidates.size())));
        auto* column = new QVBoxLayout(accessory);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* name = new QLineEdit(accessory);
        name->setPlaceholderText(uiText("Name der Gruppe"));
        name->setFixedSize(220, 24);
        column->addWidget(name, 0, Qt::AlignLeft);
        // The accessory's height stops growing after a few candidates; the rest scroll into view.
        auto* scroll = new QScrollArea(accessory);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets the list follow the viewport's width; with the horizontal bar switched off, a fixed
        // width could leave part of it out of reach.
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        auto* list = new QWidget;
        list->setAutoFillBackground(false);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        // Filled in candidate order, so that box i belongs to candidates[i]; newGroup() pairs the
        // two by index.
        std::vector<QCheckBox*> boxes;
        for (const AudioDevice& device : candidates) {
            boxes.push_back(new QCheckBox(qs(device.name), list));
            rows->addWidget(boxes.back());
        }
        // Takes up the spare height, so a few checkboxes stay together at the top instead of
        // spreading out.
        rows->addStretch();
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
        // The callback reads `name` and `boxes` through plain pointers, so the accessory has to
        // exist until it has run. Candidates and store are copied into it, which keeps the store
        // alive while the dialog is open.
        AccessoryAlert::open(uiText("Neue Ausgabe-Gruppe"),
                             uiText("Spielt Audio auf allen gewählten Geräten gleichzeitig ab (Multi-Output)."), accessory,
                             {uiText("Erstellen"), uiText("Abbrechen")}, [=](std::size_t button) {
                                 // Button 0 is "Erstellen"; any other answer leaves the store as
                                 // it is.
                                 if (button != 0) return;
                                 std::vector<bool> ticked;
                                 for (QCheckBox* box : boxes) ticked.push_back(box->isChecked());
                                 const auto group = SystemOutputRules::newGroup(utf8(name->text()), candidates, ticked);
                                 // None when no box is ticked: the dialog then ends without a
                                 // group, even if a name was typed.
                                 if (!group) return;
                                 store->createGroup(group->name, group->deviceUIDs);
                             });
    });
}

}  // namespace fw
