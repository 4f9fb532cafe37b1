// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Scenarios/ScenarioBar.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/DeviceStore/ScenarioStore.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Scenarios/ScenarioEditSheet.hpp"
#include "UI/Scenarios/ScenarioRow.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"
#include "UI/Theme/SidebarStyle.hpp"

namespace fw {
namespace {

// The record button: a bold plus in the accent, clickable over its 18 × 18 square.
class RecordButton final : public QAbstractButton {
public:
    explicit RecordButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(18, 18);
        setCursor(Qt::PointingHandCursor);
        setToolTip(uiText("Aktuellen Zustand als neue Szene aufnehmen"));
    }

protected:
    // The 10 × 10 plus sits 4 in from the top left, which leaves 4 on each side of the 18 × 18
    // button. No background is drawn, so hover and press look the same.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Symbols::paint(painter, QRectF(4, 4, 10, 10), "plus", Color::fwAccent());
    }
};

}  // namespace

ScenarioBar::ScenarioBar(DevicesStore& devices, QWidget* parent) : QWidget(parent), devices_(devices) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 14, 14, 8);
    header->addWidget(SidebarStyle::caption(QStringLiteral("SZENEN"), this));
    header->addStretch();
    record_ = new RecordButton(this);
    // An empty target has no `existing`, which is what edit() and save() read as "record a new
    // scenario".
    connect(record_, &QAbstractButton::clicked, this, [this] { edit({}); });
    header->addWidget(record_);
    column->addLayout(header);

    hint_ = SidebarStyle::label(uiText("Stell alles so ein, wie du es brauchst — dann auf + tippen."),
                                FerrowaveBrand::appKitSans(10.5, QFont::Normal), Color::fwMuted(), this);
    hint_->setWordWrap(true);
    hint_->setContentsMargins(14, 0, 14, 12);
    column->addWidget(hint_);

    auto* body = new QWidget(this);
    // body_ is the layout, not the widget; rebuild() reaches the widget through
    // body_->parentWidget() to hide the rows together with their margins.
    body_ = new QVBoxLayout(body);
    body_->setContentsMargins(10, 0, 10, 12);
    body_->setSpacing(3);
    column->addWidget(body);

    column->addWidget(SidebarStyle::hairline(Color::withOpacity(Color::fwLine(), 0.6), this));

    ScenarioStore& store = devices_.scenarios();
    // The handlers ignore the values they are sent and build the rows anew from the store, so the
    // order in which the three signals arrive does not matter. The call at the end fills the bar
    // for the first time.
    scenariosChanged_ = store.scenariosChanged.connect([this](const auto&) { rebuild(); });
    activeChanged_ = store.activeIDChanged.connect([this](const auto&) { rebuild(); });
    heldChanged_ = store.recordingHeldChanged.connect([this](bool) { rebuild(); });
    rebuild();
}

// Asks for the hidden flag rather than for visibility, so the answer also holds before the window
// is on screen.
bool ScenarioBar::showsHint() const { return !hint_->isHidden(); }

// Replaces all rows with new ones, as a row is given its scenario, its active mark and the held
// state only when it is made. Pointers taken from rows() earlier must not be kept across a call.
void ScenarioBar::rebuild() {
    for (ScenarioRow* row : rows_) {
        // deleteLater() leaves the old row in the layout until the event loop runs again; hidden,
        // it takes up no room beside its successor.
        row->hide();
        row->deleteLater();  // a row may be rebuilt from inside its own menu
    }
    rows_.clear();
    const ScenarioStore& store = devices_.scenarios();
    hint_->setHidden(!store.scenarios().empty());
    body_->parentWidget()->setHidden(store.scenarios().empty());
    for (const Scenario& scenario : store.scenarios()) {
        // The row's callbacks capture a copy of the id, not the reference into the store's list,
        // which may have changed by the time one of them runs.
        const UUID id = scenario.id;
        auto* row = new ScenarioRow(scenario, ScenarioViews::isActive(scenario, store.activeID()),
                                    {.onTap = [this, id] { devices_.applyScenario(id); },
                                     .onEdit = [this, id] { edit({.existing = id}); },
                                     .onDelete = [this, id] { devices_.scenarios().remove(id); }},
                                    body_->parentWidget(), store.isRecordingHeld());
        body_->addWidget(row);
        rows_.push_back(row);
    }
}

void ScenarioBar::edit(ScenarioViews::EditTarget target) {
    // Closing an open sheet goes through its reject(), whose cancel callback clears editing_. The
    // new target must therefore be set after this line, or it would be wiped at once.
    if (sheet_) sheet_->close();
    editing_ = target;
    std::optional<Scenario> existing;
    if (target.existing)
        for (const Scenario& scenario : devices_.scenarios().scenarios())
            if (scenario.id == *target.existing) existing = scenario;
    // The target is captured by value, so the sheet's answer applies to the scenario it was opened
    // for. The sheet deletes itself on closing; sheet_ is a QPointer and turns null then.
    sheet_ = new ScenarioEditSheet(
        existing, [this, target](std::string name, std::string icon) { save(target, std::move(name), std::move(icon)); },
        [this] { editing_.reset(); }, window());
    sheet_->open();
}

void ScenarioBar::save(const ScenarioViews::EditTarget& target, std::string name, std::string icon) {
    // A target whose scenario went away meanwhile renames nothing.
    if (target.existing)
        devices_.scenarios().rename(*target.existing, std::move(name), std::move(icon));
    else
        devices_.recordNewScenario(std::move(name), std::move(icon));
    // A saved sheet closes through accept(), which does not call the cancel callback, so editing_
    // has to be cleared here as well.
    editing_.reset();
}

}  // namespace fw
