// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/MenuBarPanel.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/DeviceStore/SystemOutputStore.hpp"
#include "App/PatchModel/PatchChange.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Controls/SlimScrollBar.hpp"
#include "UI/MenuBar/MenuBarPatchList.hpp"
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
    // The copy is also the test: an empty action is skipped, where calling it would throw.
    if (const auto copy = action) copy();
}

}  // namespace

// Makes only the one-pixel placeholder and leaves the device provider uncalled; the rest waits for
// build(), which runs from here when the presence is already open.
MenuBarPanel::MenuBarPanel(std::function<DevicesStore&()> devices, MenuBarPresence& presence, AirPlayReceivers& airPlay,
                           Actions actions, QWidget* parent)
    : QWidget(parent),
      devicesProvider_(std::move(devices)),
      presence_(presence),
      airPlay_(airPlay),
      actions_(std::move(actions)) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the height is Qt's widget maximum, so in effect nothing limits the
    // body.
    availableHeight_ = screen ? screen->availableGeometry().height() : QWIDGETSIZE_MAX;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Ties the panel's size to its layout's hint, so swapping the placeholder and the column, or a
    // new body height, resizes the panel by itself.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    placeholder_ = new QWidget(this);
    placeholder_->setFixedSize(1, 1);
    layout->addWidget(placeholder_);
    presenceChanged_ = presence_.isOpenChanged.connect([this](bool open) { setOpen(open); });
    // The signal reports only later changes, so the present state is read once here.
    setOpen(presence_.isOpen());
}

// Drops the store's handlers before anything else goes, as they reach into the patch list and the
// header.
MenuBarPanel::~MenuBarPanel() { storeSubscriptions_.clear(); }

void MenuBarPanel::setAvailableHeight(int height) {
    if (height == availableHeight_) return;
    availableHeight_ = height;
    // A closed panel only keeps the value; build() applies it through its own fitBody().
    if (isBuilt()) fitBody();
}

const std::vector<MenuBarPatchRow*>& MenuBarPanel::patchRows() const {
    static const std::vector<MenuBarPatchRow*> none;
    // A shared empty list lets the closed panel return a reference too.
    return patchList_ ? patchList_->rows() : none;
}

void MenuBarPanel::setOpen(bool open) {
    // Ignores a repeated state: a second build() would add another column and subscribe twice, and
    // a second tearDown() would use a null column_.
    if (open == isBuilt()) return;
    if (open)
        build();
    else
        tearDown();
}

// Makes the whole column, fits it to the screen and only then subscribes to the store, so the
// handlers find the patch list and the header in place.
void MenuBarPanel::build() {
    devices_ = &devicesProvider_();
    placeholder_->hide();
    column_ = new QWidget(this);
    column_->setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    top_ = buildHeader();
    column->addWidget(top_);

    // Between the header and the footer, what may grow past the screen scrolls.
    scroll_ = new QScrollArea(column_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SlimScrollBar::apply(*scroll_);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    // Has no parent yet; the scroll area takes ownership in setWidget().
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    saveFailure_ = new SaveFailureRow(body);
    rows->addWidget(saveFailure_);
    rows->addWidget(new ScenarioMenuRow(*devices_, body));
    // Must come before the patch list is made: its constructor maps the viewport's rectangle into
    // its own coordinates, which needs the viewport among its ancestors.
    scroll_->setWidget(body);
    patchList_ = new MenuBarPatchList(
        *devices_, expanded_,
        [this](GraphStore& patch, QWidget* parent) {
            // Reads expanded_ when the row is made, so a row made again after a scroll or a
            // reopening is unfolded as it was left.
            return new MenuBarPatchRow(patch, expanded_.contains(patch.id()), [this, id = patch.id()] { toggleExpanded(id); },
                                       parent);
        },
        *scroll_, body);
    rows->addWidget(patchList_);
    systemOutput_ = new SystemOutputRow(std::make_shared<SystemOutputStore>(), airPlay_, actions_.afterPanelHides, body);
    rows->addWidget(systemOutput_);
    rows->addWidget(PanelStyle::divider(body));
    quickConfig_ = new QuickConfigRow(*devices_, actions_.afterPanelHides, unsavedProfileName_, body);
    rows->addWidget(quickConfig_);
    rows->addStretch(1);
    body->installEventFilter(this);
    column->addWidget(scroll_);
    bottom_ = buildFooter();
    column->addWidget(bottom_);
    layout()->addWidget(column_);
    // Needs top_, scroll_ and bottom_, all set by now; later changes of the body come through
    // eventFilter().
    fitBody();

    refreshHeader();
    // The list keeps one slot per patch, so each insertion, removal and move must reach it with
    // its index. The first two also refresh the header, as they can change the mute state or the
    // running count; a move cannot.
    storeSubscriptions_.push_back(devices_->patchInserted.connect([this](std::size_t at) {
        patchList_->onInserted(at);
        refreshHeader();
    }));
    storeSubscriptions_.push_back(devices_->patchRemoved.connect([this](std::size_t at) {
        patchList_->onRemoved(at);
        refreshHeader();
    }));
    storeSubscriptions_.push_back(
        devices_->patchMoved.connect([this](std::size_t from, std::size_t to) { patchList_->onMoved(from, to); }));
    // The header shows the microphones' mute and how many patches run.
    storeSubscriptions_.push_back(devices_->patchChanged.connect([this](const UUID&, const PatchChange& change) {
        if (change.contains(PatchChange::Property::sources) || change.contains(PatchChange::Property::running))
            refreshHeader();
    }));
}

void MenuBarPanel::tearDown() {
    // Comes first, so that no store signal finds the pointers cleared below.
    storeSubscriptions_.clear();
    // Hidden at once, freed after the event that closed the panel: a row's own gesture may be on the way.
    column_->hide();
    column_->deleteLater();
    // From here on isBuilt() is false, although the hidden widgets live until the event loop
    // deletes them.
    column_ = nullptr;
    devices_ = nullptr;
    top_ = nullptr;
    scroll_ = nullptr;
    bottom_ = nullptr;
    mute_ = nullptr;
    status_ = nullptr;
    saveFailure_ = nullptr;
    patchList_ = nullptr;
    // The next header starts blank. If the old pair were kept and nothing had changed meanwhile,
    // refreshHeader() would find it equal and leave the new button and label empty.
    header_.reset();
    systemOutput_ = nullptr;
    quickConfig_ = nullptr;
    // buildFooter() appends, so old pointers would otherwise stay in front of the new buttons.
    footer_.clear();
    placeholder_->show();
}

// With 800 available and 40 each for header and footer, the room is 720: a body wanting 900 gets
// 720 and scrolls, one wanting 300 gets 300. A room below zero gives 0.
void MenuBarPanel::fitBody() {
    const int room = availableHeight_ - top_->sizeHint().height() - bottom_->sizeHint().height();
    const int wanted = scroll_->widget()->sizeHint().height();
    scroll_->setFixedHeight(std::max(0, std::min(wanted, room)));
}

bool MenuBarPanel::eventFilter(QObject* watched, QEvent* event) {
    // What the scrolling part holds grew or shrank: a row unfolded, a patch came, a save failed.
    if (scroll_ && watched == scroll_->widget() && event->type() == QEvent::LayoutRequest) fitBody();
    // The base filter lets the event through, so the body still does its own layout.
    return QWidget::eventFilter(watched, event);
}

// Leaves the mute button without a look and the status without text; refreshHeader() fills both,
// so build() has to call it afterwards.
QWidget* MenuBarPanel::buildHeader() {
    auto* top = new QWidget(column_);
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 10, 14, 10);
    header->setSpacing(8);
    auto* mark = new FerrowaveMark(17, top);
    QPalette accent = mark->palette();
    accent.setColor(QPalette::WindowText, Color::fwAccent());
    mark->setPalette(accent);
    header->addWidget(mark);
    header->addWidget(PanelStyle::label(QStringLiteral("Ferrowave"), FerrowaveBrand::sans(13, QFont::DemiBold),
                                        Color::fwPaper(), top));
    header->addStretch(1);
    mute_ = new PanelButton({}, [this] {
        // The button outlives tearDown() until its deferred deletion, when devices_ is already
        // null.
        if (devices_) devices_->toggleHardwareMute();
    }, top);
    mute_->setFixedSize(24, 20);
    header->addWidget(mute_);
    status_ = PanelStyle::label({}, FerrowaveBrand::mono(9.5), Color::fwMuted(), top);
    header->addWidget(status_);
    column->addLayout(header);
    column->addWidget(PanelStyle::divider(top));
    return top;
}

QWidget* MenuBarPanel::buildFooter() {
    auto* bottom = new QWidget(column_);
    auto* column = new QVBoxLayout(bottom);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(PanelStyle::divider(bottom));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(14, 10, 14, 10);
    footer->setSpacing(10);
    // Takes the address of a member of actions_, which stays put as long as the panel; the action
    // is read at the click. Buttons enter footer_ in the order they are laid out.
    const auto button = [this, bottom, footer](PanelButton::Look look, std::function<void()>* action) {
        auto* b = new PanelButton(std::move(look), [action] { run(*action); }, bottom);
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
    column->addLayout(footer);
    return bottom;
}

void MenuBarPanel::toggleExpanded(const UUID& id) {
    // erase() returns how many ids it removed: 1 means the row was unfolded and is now folded, 0
    // means it was folded and its id is added.
    if (!expanded_.erase(id)) expanded_.insert(id);
    // A patch whose row is not made has null here; its new state is picked up from expanded_ when
    // the row is made.
    for (MenuBarPatchRow* row : patchRows())
        if (row && row->store().id() == id) row->setExpanded(expanded_.contains(id));
}

void MenuBarPanel::refreshHeader() {
    if (!devices_) return;
    const bool muted = devices_->hardwareSourcesMuted();
    const int running = devices_->runningCount();
    // Skips the redraw when neither value changed: going from two running patches to one redraws,
    // a source change that leaves the mute state alone does not. An empty header_ equals no pair,
    // so the first call after build() draws.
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
