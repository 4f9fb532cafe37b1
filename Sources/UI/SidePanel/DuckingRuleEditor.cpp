// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/DuckingRuleEditor.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/SidePanel/SidePanelControls.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

using namespace DuckingRuleEditorRules;

// The slider works in hundredths, so that a drag leaves fractions as a continuous one would.
constexpr double sliderScale = 100;

using SidePanelControls::text;

// A row is made anew when its target or what it shows of it changes.
std::string targetKey(const DuckTarget& target, const std::optional<DuckCoordinator::CatalogEntry>& entry) {
    // The parts are joined with newlines: the target's JSON, then label and detail. Without an
    // entry the key ends right after the first newline, so a target that drops out of the
    // catalogue, or comes back to it, gets another key and its row is redrawn.
    return Json(target).dump() + "\n" + (entry ? entry->label + "\n" + entry->detail : std::string());
}

}  // namespace

// Builds the controls once; afterwards refresh() only updates them, and just the target rows and
// menu items are made anew. The feed, its store and the coordinator are held by reference, so they
// must outlive the editor. The closing refresh() needs the widgets and value rows built above it.
DuckingRuleEditor::DuckingRuleEditor(PatchViewFeed& feed, ElementRef source, DuckCoordinator& coordinator, QWidget* parent)
    : QWidget(parent), feed_(feed), store_(feed.store()), uid_(source.uid), coordinator_(coordinator) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QVBoxLayout* section = SidePanelControls::section(*column, localized("ABSENKEN"), this);
    auto* controls = new QVBoxLayout;
    controls->setSpacing(10);
    section->addLayout(controls);

    toggle_ = new InspectorSwitch(localized("Wenn ich spreche, andere leiser machen"), true, this);
    // `clicked` comes only from the user's action, not from the setChecked() in refresh(). With
    // `toggled`, showing a stored rule would write that rule back.
    connect(toggle_, &QAbstractButton::clicked, this,
            [this](bool on) { commit(withEnabled(stored(), on)); });
    controls->addWidget(toggle_, 0, Qt::AlignLeft);

    // Everything below the switch has this widget as its parent, so one setVisible() in refresh()
    // folds the whole rule away.
    body_ = new QWidget(this);
    auto* body = new QVBoxLayout(body_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    controls->addWidget(body_);

    warning_ = text(localized("Mikro nicht verbunden — Absenken pausiert"), FerrowaveBrand::systemFont(10),
                    Color::fwWarn(), body_);
    body->addWidget(warning_);

    targetList_ = new QVBoxLayout;
    targetList_->setSpacing(6);
    add_ = new QToolButton(body_);
    add_->setText(uiText("Ziel hinzufügen"));
    add_->setIcon(Symbols::icon("plus", Color::fwAccent(), 11));
    add_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button has no action of its own; a press opens the menu at once.
    add_->setPopupMode(QToolButton::InstantPopup);
    add_->setAutoRaise(true);
    add_->setFont(FerrowaveBrand::systemFont(11));
    add_->setCursor(Qt::PointingHandCursor);
    add_->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; } QToolButton::menu-indicator { image: none; }")
                            .arg(Color::fwAccent().name()));
    // A tool button does not take ownership of its menu, hence the button as parent. The menu
    // starts empty, and showMenu() fills it.
    add_->setMenu(new QMenu(add_));
    // The button must stay the first item of this layout: showTargets() inserts the rows at index
    // 1, counting on it.
    targetList_->addWidget(add_, 0, Qt::AlignLeft);
    empty_ = text(localized("Noch kein Ziel — oben hinzufügen."), FerrowaveBrand::systemFont(10),
                  GraphUITheme::Drawer::secondaryText(), body_);
    targetList_->addWidget(empty_);
    body->addLayout(targetList_);

    for (const ValueRow& row : DuckingRuleEditorRules::valueRows()) addValueRow(*body, row);

    auto* footnote = text(localized("Läuft eine Regel, bleibt ihr Mikro geöffnet; ein Bluetooth-Headset bleibt dann im "
                                    "Headset-Profil."),
                          FerrowaveBrand::systemFont(9.5), GraphUITheme::Drawer::secondaryText(), body_);
    footnote->setWordWrap(true);
    body->addWidget(footnote);

    // A new revision can change which rules are paused and what the catalogue offers. The number
    // itself is not used, since refresh() reads everything again.
    revisions_ = coordinator_.revisionChanged.connect([this](int) { refresh(); });
    refresh();
}

DuckingRuleEditor::~DuckingRuleEditor() = default;

// `row` must outlive the editor, because the handlers below keep its address. The rows of
// valueRows() do, being in a static array.
void DuckingRuleEditor::addValueRow(QVBoxLayout& column, const ValueRow& row) {
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    auto* label = text(localized(row.label), FerrowaveBrand::systemFont(11), GraphUITheme::Drawer::primaryText(), body_);
    label->setFixedWidth(70);
    line->addWidget(label);
    auto* slider = new QSlider(Qt::Horizontal, body_);
    // "Schwelle" from -70 to -10 becomes -7000 to -1000. Set the range before connecting the
    // signals: a new slider stands at 0, which this range moves to -1000, and a connected handler
    // would store that as an edit.
    slider->setRange(static_cast<int>(std::lround(row.lower * sliderScale)),
                     static_cast<int>(std::lround(row.upper * sliderScale)));
    slider->setAccessibleName(qs(localized(row.label)));
    line->addWidget(slider, 1);
    auto* field = new QLineEdit(body_);
    field->setFixedWidth(44);
    field->setAlignment(Qt::AlignCenter);
    field->setFont(FerrowaveBrand::mono(10));
    field->setAccessibleName(qs(localized(row.label)));
    line->addWidget(field);
    line->addWidget(text(std::string(row.unit), FerrowaveBrand::mono(9), GraphUITheme::Drawer::secondaryText(), body_));
    column.addLayout(line);

    // A drag shows its value in the field as it goes and is stored once when let go; a click on the track,
    // a key or a wheel step is stored at once. The store keeps only what differs.
    const auto valueAt = [](int position) { return static_cast<float>(position / sliderScale); };
    // During a drag nothing is written, only the field follows. Position -3240 stands for -32.4:
    // the field shows it without fraction digits, while the store gets the fraction.
    connect(slider, &QSlider::valueChanged, this, [this, r = &row, slider, field, valueAt](int position) {
        if (slider->isSliderDown())
            field->setText(qs(numberText(valueAt(position), QLocale())));
        else
            commit(withValue(stored(), *r, valueAt(position)));
    });
    // Letting go does not change the position, so valueChanged stays silent and the last dragged
    // value would be lost without this handler.
    connect(slider, &QSlider::sliderReleased, this, [this, r = &row, slider, valueAt] {
        commit(withValue(stored(), *r, valueAt(slider->value())));
    });
    // Runs on Enter and when the field loses focus. Typing 500 for "Attack" stores 200, the row's
    // upper bound; a text that is no number stores nothing.
    connect(field, &QLineEdit::editingFinished, this, [this, r = &row, field] {
        const auto typed = parseNumber(utf8(field->text()), QLocale());
        if (typed) commit(withValue(stored(), *r, clampToRow(*r, *typed)));
        // What was typed gives way to what is stored, also when it was no number.
        field->setText(qs(numberText(stored().*(r->field), QLocale())));
    });
    // Pushed in the order of the calls, which follow valueRows(). refresh() pairs widgets and rows
    // by index and depends on this.
    valueRows_.push_back({slider, field});
}

// Read anew for each edit, so a handler changes one part of the current rule and not of the one
// last drawn. While the source has no rule, each call gives the default with another random id.
DuckRule DuckingRuleEditor::stored() const { return DuckingRuleEditorRules::rule(feed_.snapshot(), uid_); }

// The rule is handed over whole, so `rule` must be derived from stored(); anything else would
// overwrite the parts the control does not edit. It does not call refresh() itself.
void DuckingRuleEditor::commit(const DuckRule& rule) { store_.setDuckRule(uid_, rule); }

// Can be called at any time, as it takes its state from the snapshot and the coordinator. While
// the rule is off it stops after the switch, and the hidden targets, menu and values keep their
// old state until the rule is on again.
void DuckingRuleEditor::refresh() {
    const bool shown = isDeviceSource(feed_.snapshot(), uid_);
    setVisible(shown);
    const DuckRule current = stored();
    toggle_->setChecked(current.enabled);
    body_->setVisible(current.enabled);
    if (!current.enabled) return;

    warning_->setVisible(coordinator_.unavailable().contains(current.id));
    // Fetched once, so the target rows and the add menu are drawn from the same list and an entry
    // cannot show in both.
    const auto catalog = coordinator_.catalog(store_.id(), uid_);
    showTargets(current, catalog);
    showMenu(current, catalog);
    for (std::size_t i = 0; i < valueRows_.size(); ++i) {
        // A row being dragged shows where the user holds it.
        if (valueRows_[i].slider->isSliderDown()) continue;
        const ValueRow& row = DuckingRuleEditorRules::valueRows()[i];
        const float value = current.*row.field;
        // Without the blocker, setValue() would run the valueChanged handler, which commits when
        // the slider is not held. A mere redraw would then write the rule, with the value rounded
        // to hundredths and forced into the slider's range.
        const QSignalBlocker quiet(valueRows_[i].slider);
        valueRows_[i].slider->setValue(static_cast<int>(std::lround(value * sliderScale)));
        // A field being typed in keeps its text until it commits.
        if (!valueRows_[i].field->hasFocus()) valueRows_[i].field->setText(qs(numberText(value, QLocale())));
    }
}

// Rebuilds the rows only when a key differs, so an unrelated redraw leaves the buttons under the
// mouse in place.
void DuckingRuleEditor::showTargets(const DuckRule& rule, const std::vector<DuckCoordinator::CatalogEntry>& catalog) {
    const auto rows = targetRows(catalog, rule);
    empty_->setVisible(rows.empty());
    std::vector<std::string> keys;
    for (const auto& row : rows) keys.push_back(targetKey(row.target, row.entry));
    // The check for the container matters on the first call: with no targets the keys equal the
    // still empty `shownTargets_`, yet the container has not been made.
    if (keys == shownTargets_ && targetRows_) return;
    shownTargets_ = keys;
    // Deletion waits for the event loop because a redraw may run within the click of a remove
    // button in this container. The pointer lists are cleared at once, since their widgets are
    // about to go.
    if (targetRows_) targetRows_->deleteLater();
    targetNames_.clear();
    removeButtons_.clear();
    targetRows_ = new QWidget(body_);
    auto* list = new QVBoxLayout(targetRows_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    for (const auto& row : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        QLabel* name = row.entry ? text(row.entry->label, FerrowaveBrand::systemFont(11), Color::fwPaper(), targetRows_)
                                 : text(localized("Nicht verfügbar"), FerrowaveBrand::systemFont(11), Color::fwMuted(),
                                        targetRows_);
        line->addWidget(name);
        targetNames_.push_back(name);
        if (row.entry)
            line->addWidget(text(row.entry->detail, FerrowaveBrand::mono(9), GraphUITheme::Drawer::secondaryText(),
                                 targetRows_));
        line->addStretch(1);
        auto* remove = new QPushButton(Symbols::icon("xmark", GraphUITheme::Drawer::secondaryText(), 9), QString(),
                                       targetRows_);
        remove->setFlat(true);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setToolTip(uiText("Ziel entfernen"));
        remove->setAccessibleName(uiText("Ziel entfernen"));
        remove->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px; }"));
        // The target is copied into the handler, as `rows` ends with this method. The rule is read
        // at the click, so edits made since the row was drawn are kept.
        connect(remove, &QPushButton::clicked, this,
                [this, target = row.target] { commit(withoutTarget(stored(), target)); });
        removeButtons_.push_back(remove);
        line->addWidget(remove);
        list->addLayout(line);
    }
    // Between the add menu and the empty note.
    targetList_->insertWidget(1, targetRows_);
}

// Titles and entries are flattened into one key list in menu order, so a moved, renamed or missing
// entry triggers a rebuild. An unchanged menu is left alone, even while it is open.
void DuckingRuleEditor::showMenu(const DuckRule& rule, const std::vector<DuckCoordinator::CatalogEntry>& catalog) {
    const auto sections = addMenu(catalog, rule);
    std::vector<std::string> keys;
    for (const auto& section : sections) {
        keys.push_back(section.title);
        for (const auto& entry : section.entries) keys.push_back(targetKey(entry.id, entry));
    }
    // On a first call with nothing to offer both lists are empty, and the new menu is already
    // right.
    if (keys == shownMenu_) return;
    shownMenu_ = keys;
    QMenu* menu = add_->menu();
    // The menu owns its actions, so clearing deletes them together with their handlers.
    menu->clear();
    for (const auto& section : sections) {
        menu->addSection(qs(section.title));
        for (const auto& entry : section.entries)
            menu->addAction(qs(itemTitle(entry)), this,
                            [this, target = entry.id] { commit(withTarget(stored(), target)); });
    }
}

}  // namespace fw
