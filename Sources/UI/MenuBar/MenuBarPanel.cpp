// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/MenuBarPanel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/DeviceStore/SystemOutputStore.hpp"
#include "App/PatchModel/PatchChange.hpp"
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
    systemOutput_ = new SystemOutputRow(std::make_shared<SystemOutputStore>(), airPlay_, actions_.afterPanelHides, column_);
    column->addWidget(systemOutput_);
    column->addWidget(PanelStyle::divider(column_));
    quickConfig_ = new QuickConfigRow(*devices_, actions_.afterPanelHides, unsavedProfileName_, column_);
    column->addWidget(quickConfig_);
    column->addWidget(PanelStyle::divider(column_));
    buildFooter(*column);
    layout()->addWidget(column_);

    for (std::size_t i = 0; i < devices_->devices().size(); ++i) insertPatchRow(i);
    refreshHeader();
    storeSubscriptions_.push_back(devices_->patchInserted.connect([this](std::size_t at) {
        insertPatchRow(at);
        refreshHeader();
    }));
    storeSubscriptions_.push_back(devices_->patchRemoved.connect([this](std::size_t at) {
        removePatchRow(at);
        refreshHeader();
    }));
    storeSubscriptions_.push_back(
        devices_->patchMoved.connect([this](std::size_t from, std::size_t to) { movePatchRow(from, to); }));
    // The header shows the microphones' mute and how many patches run.
    storeSubscriptions_.push_back(devices_->patchChanged.connect([this](const UUID&, const PatchChange& change) {
        if (change.contains(PatchChange::Property::sources) || change.contains(PatchChange::Property::running))
            refreshHeader();
    }));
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
    header_.reset();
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

// Each patch row is followed by its divider: row i and its divider are the layout's items 2i and 2i+1.
void MenuBarPanel::insertPatchRow(std::size_t index) {
    GraphStore& patch = *devices_->devices().at(index);
    const UUID id = patch.id();
    auto* row = new MenuBarPatchRow(patch, expanded_.contains(id), [this, id] { toggleExpanded(id); }, column_);
    patchRows_.insert(patchRows_.begin() + static_cast<std::ptrdiff_t>(index), row);
    const int at = static_cast<int>(2 * index);
    patchArea_->insertWidget(at, row);
    patchArea_->insertWidget(at + 1, PanelStyle::divider(column_));
}

void MenuBarPanel::removePatchRow(std::size_t index) {
    // The row may be running its own gesture (a stop that removed the patch): it leaves after it.
    patchRows_.erase(patchRows_.begin() + static_cast<std::ptrdiff_t>(index));
    for (int i = 0; i < 2; ++i) {
        QLayoutItem* item = patchArea_->takeAt(static_cast<int>(2 * index));
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void MenuBarPanel::movePatchRow(std::size_t from, std::size_t to) {
    MenuBarPatchRow* row = patchRows_.at(from);
    patchRows_.erase(patchRows_.begin() + static_cast<std::ptrdiff_t>(from));
    patchRows_.insert(patchRows_.begin() + static_cast<std::ptrdiff_t>(to), row);
    QLayoutItem* rowItem = patchArea_->takeAt(static_cast<int>(2 * from));
    QLayoutItem* divider = patchArea_->takeAt(static_cast<int>(2 * from));
    patchArea_->insertItem(static_cast<int>(2 * to), divider);
    patchArea_->insertItem(static_cast<int>(2 * to), rowItem);
}

void MenuBarPanel::toggleExpanded(const UUID& id) {
    if (!expanded_.erase(id)) expanded_.insert(id);
    for (MenuBarPatchRow* row : patchRows_)
        if (row->store().id() == id) row->setExpanded(expanded_.contains(id));
}

void MenuBarPanel::refreshHeader() {
    if (!devices_) return;
    const bool muted = devices_->hardwareSourcesMuted();
    const int running = devices_->runningCount();
    if (header_ == std::pair(muted, running)) return;
    header_ = std::pair(muted, running);
    ++headerRefreshes_;
    mute_->setLook({.symbol = muted ? "mic.slash.fill" : "mic",
                    .symbolSize = 11.5,
                    .color = muted ? Color::fwAlert() : Color::fwMuted(),
                    .border = PanelButton::Border::rounded,
                    .borderColor = muted ? Color::fwAlert() : Color::withOpacity(Color::fwMuted(), 0.5),
                    .radius = 5,
                    .toolTip = uiText("Mikrofone stumm (Cough)")});
    status_->setText(qs(MenuBarRules::runningStatus(running)));
    setTextColor(*status_, running > 0 ? Color::fwRun() : Color::fwMuted());
}

}  // namespace fw
