// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/MenuBarPanel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/MenuBar/MenuBarPatchRow.hpp"
#include "UI/MenuBar/MenuBarRules.hpp"
#include "UI/MenuBar/PanelButton.hpp"
#include "UI/MenuBar/PanelStyle.hpp"
#include "UI/MenuBar/QuickConfigRow.hpp"
#include "UI/MenuBar/SaveFailureRow.hpp"
#include "UI/MenuBar/SystemOutputRow.hpp"
#include "UI/Scenarios/ScenarioMenuRow.hpp"
#include "UI/Settings/SettingsForm.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/FerrowaveMark.hpp"
#include "UI/Theme/Palette.hpp"
#include "UI/Windows/MenuBarPresence.hpp"

namespace fw {
namespace {

// Runs an action held by the panel from a copy: the action may close the panel and take its column.
void run(const std::function<void()>& action) {
    if (const auto copy = action) copy();
}

}  // namespace

MenuBarPanel::MenuBarPanel(std::function<DevicesStore&()> devices, MenuBarPresence& presence, AirPlayReceivers& airPlay,
                           Actions actions, QWidget* parent)
    : QWidget(parent),
      devicesProvider_(std::move(devices)),
      presence_(presence),
      airPlay_(airPlay),
      actions_(std::move(actions)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    placeholder_ = new QWidget(this);
    placeholder_->setFixedSize(1, 1);
    layout->addWidget(placeholder_);
    presenceChanged_ = presence_.isOpenChanged.connect([this](bool open) { setOpen(open); });
    setOpen(presence_.isOpen());
}

MenuBarPanel::~MenuBarPanel() { storeSubscriptions_.clear(); }

void MenuBarPanel::setOpen(bool open) {
    if (open == isBuilt()) return;
    if (open)
        build();
    else
        tearDown();
}

void MenuBarPanel::build() {
    devices_ = &devicesProvider_();
    placeholder_->hide();
    column_ = new QWidget(this);
    column_->setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    buildHeader(*column);
    column->addWidget(PanelStyle::divider(column_));
    saveFailure_ = new SaveFailureRow(column_);
    column->addWidget(saveFailure_);
    column->addWidget(new ScenarioMenuRow(*devices_, column_));
    patchArea_ = new QVBoxLayout;
    patchArea_->setSpacing(0);
    column->addLayout(patchArea_);
    systemOutput_ = new SystemOutputRow(airPlay_, actions_.afterPanelHides, column_);
    column->addWidget(systemOutput_);
    column->addWidget(PanelStyle::divider(column_));
    quickConfig_ = new QuickConfigRow(*devices_, actions_.afterPanelHides, column_);
    column->addWidget(quickConfig_);
    column->addWidget(PanelStyle::divider(column_));
    buildFooter(*column);
    layout()->addWidget(column_);

    rebuildPatchRows();
    refreshHeader();
    storeSubscriptions_.push_back(devices_->devicesChanged.connect([this] { rebuildPatchRows(); }));
    storeSubscriptions_.push_back(devices_->changed.connect([this] { refreshHeader(); }));
}

void MenuBarPanel::tearDown() {
    storeSubscriptions_.clear();
    // Hidden at once, freed after the event that closed the panel: a row's own gesture may be on the way.
    column_->hide();
    column_->deleteLater();
    column_ = nullptr;
    devices_ = nullptr;
    mute_ = nullptr;
    status_ = nullptr;
    saveFailure_ = nullptr;
    patchArea_ = nullptr;
    patchRows_.clear();
    systemOutput_ = nullptr;
    quickConfig_ = nullptr;
    footer_.clear();
    placeholder_->show();
}

void MenuBarPanel::buildHeader(QVBoxLayout& column) {
    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 10, 14, 10);
    header->setSpacing(8);
    auto* mark = new FerrowaveMark(17, column_);
    QPalette accent = mark->palette();
    accent.setColor(QPalette::WindowText, Color::fwAccent());
    mark->setPalette(accent);
    header->addWidget(mark);
    header->addWidget(PanelStyle::label(QStringLiteral("Ferrowave"), FerrowaveBrand::sans(13, QFont::DemiBold),
                                        Color::fwPaper(), column_));
    header->addStretch(1);
    mute_ = new PanelButton({}, [this] {
        if (devices_) devices_->toggleHardwareMute();
    }, column_);
    mute_->setFixedSize(24, 20);
    header->addWidget(mute_);
    status_ = PanelStyle::label({}, FerrowaveBrand::mono(9.5), Color::fwMuted(), column_);
    header->addWidget(status_);
    column.addLayout(header);
}

void MenuBarPanel::buildFooter(QVBoxLayout& column) {
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(14, 10, 14, 10);
    footer->setSpacing(10);
    const auto button = [this, footer](PanelButton::Look look, std::function<void()>* action) {
        auto* b = new PanelButton(std::move(look), [action] { run(*action); }, column_);
        footer_.push_back(b);
        footer->addWidget(b);
    };
    button({.symbol = "rectangle.3.group",
            .symbolSize = 11.5,
            .color = Color::fwAccent(),
            .text = uiText("Graph öffnen"),
            .font = FerrowaveBrand::systemFont(11.5, QFont::Medium)},
           &actions_.openGraph);
    button({.symbol = "gearshape", .symbolSize = 12, .color = Color::fwMuted(), .toolTip = uiText("Einstellungen")},
           &actions_.openSettings);
    footer->addStretch(1);
    button({.color = Color::fwMuted(),
            .text = uiText("Neustart"),
            .font = FerrowaveBrand::systemFont(11.5),
            .toolTip = uiText("Ferrowave neu starten — laufende Geräte kommen per Auto-Resume zurück")},
           &actions_.relaunch);
    button({.color = Color::fwMuted(), .text = uiText("Beenden"), .font = FerrowaveBrand::systemFont(11.5)},
           &actions_.quit);
    column.addLayout(footer);
}

void MenuBarPanel::rebuildPatchRows() {
    // The list changed (added, removed, moved or replaced): every row is made anew from the store.
    patchRows_.clear();
    while (QLayoutItem* item = patchArea_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const auto& patch : devices_->devices()) {
        const UUID id = patch->id();
        auto* row = new MenuBarPatchRow(*patch, expanded_.contains(id), [this, id] { toggleExpanded(id); }, column_);
        patchRows_.push_back(row);
        patchArea_->addWidget(row);
        patchArea_->addWidget(PanelStyle::divider(column_));
    }
}

void MenuBarPanel::toggleExpanded(const UUID& id) {
    if (!expanded_.erase(id)) expanded_.insert(id);
    for (MenuBarPatchRow* row : patchRows_)
        if (row->store().id() == id) row->setExpanded(expanded_.contains(id));
}

void MenuBarPanel::refreshHeader() {
    if (!devices_) return;
    const bool muted = devices_->hardwareSourcesMuted();
    mute_->setLook({.symbol = muted ? "mic.slash.fill" : "mic",
                    .symbolSize = 11.5,
                    .color = muted ? Color::fwAlert() : Color::fwMuted(),
                    .border = PanelButton::Border::rounded,
                    .borderColor = muted ? Color::fwAlert() : Color::withOpacity(Color::fwMuted(), 0.5),
                    .radius = 5,
                    .toolTip = uiText("Mikrofone stumm (Cough)")});
    const int running = devices_->runningCount();
    status_->setText(qs(MenuBarRules::runningStatus(running)));
    setTextColor(*status_, running > 0 ? Color::fwRun() : Color::fwMuted());
}

}  // namespace fw
