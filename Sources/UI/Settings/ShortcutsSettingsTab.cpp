// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Settings/ShortcutsSettingsTab.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/Hotkeys/GlobalHotkeys.hpp"
#include "App/PatchModel/PatchChange.hpp"
#include "App/Hotkeys/HotkeyGroup.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Hotkeys/HotkeyRecorderButton.hpp"
#include "UI/Settings/SettingsForm.hpp"
#include "UI/Settings/SettingsPage.hpp"
#include "UI/Settings/SettingsSection.hpp"
#include "UI/Settings/SettingsServices.hpp"
#include "UI/Settings/ShortcutsSettingsModel.hpp"
#include "UI/Settings/ToggleSwitch.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Draws the Shortcuts tab and passes its edits on to the hotkey registry. The constructor builds a
// lasting row for each action and a host for the card rows, fills them through refresh, then
// subscribes refresh to the registry's and the device store's signals. Handlers write to the
// registry or the stored defaults, not to other widgets; refresh is what brings the widgets up to
// date. It makes a new model for each row and redraws only where that differs from the one last
// drawn. Action rows are updated in place, while changed card rows are replaced.
constexpr int kIndent = 32;

// A symbol in a fixed column, redrawn in another colour on demand.
class SymbolView final : public QWidget {
public:
    SymbolView(std::string_view name, int size, int column, QWidget* parent = nullptr)
        : QWidget(parent), name_(name), size_(size) {
        // The symbol is painted 2 px below the top edge, so the height needs those 2 px on top of
        // its size.
        setFixedSize(column, size + 2);
    }
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }
    void setName(std::string_view name) {
        name_ = name;
        update();
    }
    const QColor& color() const noexcept { return color_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Centred across the column: 13 px in a column of 22 starts at x = 4.5.
        Symbols::paint(painter, QRectF((width() - size_) / 2.0, 2, size_, size_), name_, color_);
    }

private:
    // A copy of its own, since setName may be given a view into a callout that is replaced or gone
    // before the next paint.
    std::string name_;
    int size_;
    QColor color_ = Color::fwMuted();
};

// A warning line on its tint at 12 %: the symbol, then the message, wrapping.
class CalloutBox final : public QWidget {
public:
    explicit CalloutBox(QWidget* parent = nullptr) : QWidget(parent) {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(8, 5, 8, 5);
        line->setSpacing(6);
        symbol_ = new SymbolView("exclamationmark.triangle.fill", 10, 12, this);
        text_ = new QLabel(this);
        text_->setWordWrap(true);
        text_->setFont(FerrowaveBrand::sans(11));
        line->addWidget(symbol_, 0, Qt::AlignTop);
        line->addWidget(text_, 1);
    }
    // Can be called again on the same box: kind, symbol and message are all set anew, and one tint
    // colours the symbol, the text and the background.
    void present(const ShortcutsSettings::Callout& callout) {
        tint_ = callout.kind == ShortcutsSettings::Callout::Kind::conflict ? Color::fwOrange() : Color::fwAlert();
        symbol_->setName(callout.symbol);
        symbol_->setColor(tint_);
        text_->setText(qs(callout.message));
        setTextColor(*text_, tint_);
        update();
    }
    QLabel* text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Color::withOpacity(tint_, 0.12));
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
    }

private:
    SymbolView* symbol_;
    QLabel* text_;
    QColor tint_ = Color::fwOrange();
};

QToolButton* iconButton(std::string_view symbol, const QString& toolTip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(22, 24);
    button->setIconSize(QSize(11, 11));
    button->setToolTip(toolTip);
    // The button shows no text, so the tooltip also serves as its name for assistive technology.
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    // Giving the icon its own disabled pixmap keeps Qt's style from deriving one; the button then
    // switches between the two by its enabled state.
    QIcon icon;
    icon.addPixmap(Symbols::icon(symbol, Color::fwPaper(), 11).pixmap(11, 11), QIcon::Normal);
    icon.addPixmap(Symbols::icon(symbol, Color::withOpacity(Color::fwMuted(), 0.5), 11).pixmap(11, 11), QIcon::Disabled);
    button->setIcon(icon);
    return button;
}

QLabel* smallLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(FerrowaveBrand::sans(11));
    setTextColor(*label, Color::fwMuted());
    return label;
}

// Returns a host without a parent; the caller must add it to a layout, which takes it over.
// setLayout also makes the layout's widgets children of the host, so hiding the host hides the
// whole line.
QWidget* indented(QLayout* layout) {
    auto* host = new QWidget;
    // 32 px is the symbol column of 22 plus the top line's spacing of 10, so the line starts
    // beneath the row's title.
    layout->setContentsMargins(kIndent, 0, 0, 0);
    host->setLayout(layout);
    return host;
}

}  // namespace

// The widgets of one action row, which belong to the Qt widget tree, and the model last drawn in
// them. The row's handlers keep a plain pointer to this struct, so it must stay at its address as
// long as they are connected.
struct ShortcutsSettingsTab::ActionRowView {
    HotkeyAction action;
    SymbolView* symbol;
    HotkeyRecorderButton* recorder;
    QToolButton* reset;
    // Null for actions without a step.
    QComboBox* step = nullptr;
    QComboBox* target;
    CalloutBox* callout;
    // Also what the handlers read: the target picker's indices refer to this model's targets.
    ShortcutsSettings::ActionRow model;
    /// Whether the row was drawn yet, and with the hotkeys switched on or off.
    std::optional<bool> shownEnabled;
};

ShortcutsSettingsTab::ShortcutsSettingsTab(SettingsServices& services, QWidget* parent)
    : QWidget(parent), services_(services), hotkeys_(services.hotkeys) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* page = new SettingsPage(this);
    column->addWidget(page);

    enabled_ = new ToggleSwitch;
    page->addSection({})->addRow(settingsControlRow(
        uiText("Globale Kurzbefehle aktiv"), enabled_,
        uiText("Wirken systemweit — auch wenn Ferrowave im Hintergrund oder nur in der Systemleiste läuft. Zum Ändern "
               "auf das Tastenfeld klicken und die neue Kombination drücken.")));
    connect(enabled_, &ToggleSwitch::clicked, this, [this](bool on) {
        // The setting is stored before the registry is told to sync, so the sync finds the new
        // value.
        UserDefaults::standard().set(GlobalHotkeys::enabledKey, on);
        hotkeys_.syncFromDefaults();
    });

    for (const HotkeyGroup group : allHotkeyGroups) {
        SettingsSection* section = page->addSection(qs(fw::title(group)));
        // Collected so that refresh can disable them while the hotkeys are off. The section with
        // the switch itself is left out, or it could not be switched on again.
        groupSections_.push_back(section);
        for (const HotkeyAction action : fw::actions(group)) buildActionRow(*section, action);
    }

    cardSection_ = page->addSection(uiText("Karten"));
    // All card rows share this one row of the panel: they come and go in their own layout, while
    // the section is only ever appended to.
    cardRowsHost_ = new QWidget;
    cardRowsLayout_ = new QVBoxLayout(cardRowsHost_);
    cardRowsLayout_->setSpacing(10);
    cardSection_->addRow(cardRowsHost_);
    cardSection_->addRow(settingsStackRow(
        {settingsFootnote(uiText("Vergeben im Inspector der jeweiligen Karte — dort auf „Kurzbefehl“."))}));
    page->finish();

    // First fill of the rows built above; the signals connected next report only later changes.
    refresh();
    observers_.push_back(hotkeys_.changed.connect([this] { refresh(); }));
    observers_.push_back(hotkeys_.failuresChanged.connect([this] { refresh(); }));
    DevicesStore& devices = services_.devices;
    // The positions the signals carry are ignored, because refresh compares every row with its
    // last model anyway.
    observers_.push_back(devices.patchInserted.connect([this](std::size_t) { refresh(); }));
    observers_.push_back(devices.patchRemoved.connect([this](std::size_t) { refresh(); }));
    observers_.push_back(devices.patchMoved.connect([this](std::size_t, std::size_t) { refresh(); }));
    // The choices name patches and their microphones, and cards are flagged when their element is gone.
    observers_.push_back(devices.patchChanged.connect([this](const UUID&, const PatchChange& change) {
        using Property = PatchChange::Property;
        // One matching property is enough: a change of both name and sources refreshes once.
        // Changes to other properties alone are skipped, as they would not alter a row.
        for (const Property p : {Property::name, Property::sources, Property::sinks, Property::chains,
                                 Property::linkGroups, Property::inputs})
            if (change.contains(p)) {
                refresh();
                return;
            }
    }));
}

// Defined here, where ActionRowView is a complete type, because destroying the owned rows needs
// its definition.
ShortcutsSettingsTab::~ShortcutsSettingsTab() = default;

// Creates the widgets and handlers of one row without its values: the recorder starts with no
// binding and the target picker empty. refreshActionRow fills them in, so refresh must follow
// before the row is used.
void ShortcutsSettingsTab::buildActionRow(SettingsSection& section, HotkeyAction action) {
    auto row = std::make_unique<ActionRowView>();
    row->action = action;
    auto* widget = new QWidget;
    auto* lines = new QVBoxLayout(widget);
    lines->setSpacing(7);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    row->symbol = new SymbolView(ShortcutsSettings::symbol(action), 13, 22, widget);
    top->addWidget(row->symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(settingsLabel(qs(title(action)), widget));
    texts->addWidget(settingsFootnote(qs(summary(action)), widget));
    top->addLayout(texts, 1);
    top->addSpacing(8);
    row->recorder = new HotkeyRecorderButton(std::nullopt, HotkeyFieldStyle::settings, {}, &hotkeys_.backEnd(), widget);
    row->recorder->setFixedSize(124, 24);
    top->addWidget(row->recorder, 0, Qt::AlignTop);
    row->reset = iconButton("arrow.uturn.backward", uiText("Auf Standard zurücksetzen"), widget);
    top->addWidget(row->reset, 0, Qt::AlignTop);
    lines->addLayout(top);

    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    second->addWidget(smallLabel(uiText("Wirkt auf"), widget));
    second->addStretch();
    if (hasStep(action)) {
        second->addWidget(smallLabel(uiText("Schritt"), widget));
        row->step = new QComboBox(widget);
        row->step->setFixedWidth(74);
        // Shown while the current index is -1, which refreshActionRow sets when the bound value
        // has no entry.
        row->step->setPlaceholderText(QStringLiteral("—"));
        for (const int step : ShortcutsSettings::steps) row->step->addItem(QStringLiteral("%1 %").arg(step));
        second->addWidget(row->step);
        second->addSpacing(6);
        // activated is sent for the user's choice, not for setCurrentIndex. The items were added
        // in the order of steps, so index 2 stores 5 %.
        connect(row->step, &QComboBox::activated, this, [this, action](int index) {
            hotkeys_.setStep(ShortcutsSettings::steps.at(std::size_t(index)), action);
        });
    }
    row->target = new QComboBox(widget);
    row->target->setFixedWidth(190);
    row->target->setPlaceholderText(QStringLiteral("—"));
    second->addWidget(row->target);
    lines->addWidget(indented(second));

    row->callout = new CalloutBox;
    auto* calloutLine = new QHBoxLayout;
    calloutLine->addWidget(row->callout);
    lines->addWidget(indented(calloutLine));
    // The parent here is the host that indented made, not the row's widget: the callout moved
    // there when its layout was set. Visibility is always switched on that host.
    row->callout->parentWidget()->setVisible(false);

    // Taken before the row moves into actionRows_; moving the unique_ptr leaves the struct where
    // it is, so the handlers' pointer stays valid.
    ActionRowView* view = row.get();
    row->recorder->setOnRecord([this, view](const HotkeyBinding& recorded) {
        // Only the keys are recorded; the action keeps what it works on and its step.
        HotkeyBinding changed = view->model.binding;
        changed.keyCode = recorded.keyCode;
        changed.modifiers = recorded.modifiers;
        hotkeys_.setBinding(changed, view->action);
    });
    connect(row->reset, &QToolButton::clicked, this, [this, action] { hotkeys_.resetBinding(action); });
    connect(row->target, &QComboBox::activated, this, [this, view](int index) {
        // The picker was filled from this same model, so the index picks the very entry the user
        // saw, even if the store has changed since.
        hotkeys_.setTarget(view->model.targets.at(std::size_t(index)).target, view->action);
    });
    section.addRow(widget);
    // Build each action only once: a second row would replace this entry and destroy the struct
    // the first row's handlers point to.
    actionRows_[action] = std::move(row);
}

// Brings the whole tab up to date. The enabled state is read once and passed down, so that all
// rows of one pass agree on it.
void ShortcutsSettingsTab::refresh() {
    const bool enabled = hotkeys_.isEnabled();
    {
        // Blocked so that setting the switch from the registry is not signalled as a change made
        // on it.
        const QSignalBlocker blocker(enabled_);
        enabled_->setChecked(enabled);
    }
    for (SettingsSection* section : groupSections_) section->setEnabled(enabled);
    for (auto& [action, row] : actionRows_) refreshActionRow(*row, enabled);
    refreshCardRows(enabled);
}

void ShortcutsSettingsTab::refreshActionRow(ActionRowView& row, bool enabled) {
    auto model = ShortcutsSettings::actionRow(row.action, hotkeys_, services_.devices, enabled);
    // shownEnabled starts empty and then equals neither true nor false, so the first pass always
    // draws. Later, an unchanged row is left alone, which spares its picker from being emptied for
    // a change elsewhere.
    if (row.shownEnabled == enabled && model == row.model) return;
    ++rowRedraws_;
    row.shownEnabled = enabled;
    row.model = std::move(model);
    row.symbol->setColor(enabled ? Color::fwAccent() : Color::fwMuted());
    row.recorder->setBinding(row.model.binding);
    row.reset->setEnabled(row.model.resetEnabled);
    {
        // Clearing and refilling move the current index, so signals are held back and the index is
        // set last.
        const QSignalBlocker blocker(row.target);
        row.target->clear();
        for (const auto& choice : row.model.targets) row.target->addItem(qs(choice.label));
        row.target->setCurrentIndex(row.model.targetIndex ? int(*row.model.targetIndex) : -1);
    }
    // The step items never change after the row is built, so only the index is set.
    if (row.step) {
        const QSignalBlocker blocker(row.step);
        row.step->setCurrentIndex(row.model.stepIndex ? int(*row.model.stepIndex) : -1);
    }
    QWidget* calloutLine = row.callout->parentWidget();
    if (row.model.callout) row.callout->present(*row.model.callout);
    // Hiding the host rather than the box takes the line out of the layout, leaving no gap under
    // the row.
    calloutLine->setVisible(row.model.callout.has_value());
}

// Moves the rows still in use from cardRowStates_ to kept, then deletes what remains. With rows A,
// B and C drawn and B changed, C and D bound now: B is remade, C moved over, D made, and A deleted
// at the end. Hotkey ids must be unique, as they are the keys of both maps.
void ShortcutsSettingsTab::refreshCardRows(bool enabled) {
    const std::vector<CardHotkey> hotkeys = hotkeys_.cardBindings();
    cardSection_->setVisible(!hotkeys.empty());
    cardSection_->setEnabled(enabled);
    // Rows are kept by their hotkey's id; only those whose content differs are made anew.
    std::map<UUID, CardRowState> kept;
    // Emptying the layout deletes only its items; the widgets remain children of the host, and the
    // loop adds the kept ones again in the registry's order.
    cardRows_.clear();
    while (QLayoutItem* item = cardRowsLayout_->takeAt(0)) delete item;
    for (const CardHotkey& hotkey : hotkeys) {
        auto model = ShortcutsSettings::cardRow(hotkey, hotkeys_, services_.devices);
        // Takes the entry out of the old map, so that only rows without a hotkey are left there. A
        // new id gives an empty node.
        auto state = cardRowStates_.extract(hotkey.id);
        // The empty check must come first, because an empty node has no mapped value to read.
        if (state.empty() || !(state.mapped().model == model) || state.mapped().enabled != enabled) {
            if (!state.empty()) delete state.mapped().widget;
            kept.emplace(hotkey.id, makeCardRow(model, enabled));
        } else {
            // Hands over the map node itself, so the widget and the pointers in its view remain as
            // they were.
            kept.insert(std::move(state));
        }
        const CardRowState& row = kept.at(hotkey.id);
        cardRowsLayout_->addWidget(row.widget);
        cardRows_.push_back(row.view);
    }
    // What is still here belongs to hotkeys that were removed.
    for (auto& [id, gone] : cardRowStates_) delete gone.widget;
    cardRowStates_ = std::move(kept);
}

ShortcutsSettingsTab::CardRowState ShortcutsSettingsTab::makeCardRow(const ShortcutsSettings::CardRow& model,
                                                                     bool enabled) {
    // The same counter as for redrawn action rows, so it covers both kinds.
    ++rowRedraws_;
    auto* widget = new QWidget(cardRowsHost_);
    auto* lines = new QVBoxLayout(widget);
    lines->setContentsMargins(0, 3, 0, 3);
    lines->setSpacing(7);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* symbol = new SymbolView(model.hotkey.card.symbol(), 13, 22, widget);
    // The accent needs both an existing target and hotkeys that are switched on.
    symbol->setColor(model.orphaned || !enabled ? Color::fwMuted() : Color::fwAccent());
    top->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    // The null members are filled below only for parts the row gets: orphanNote and callout stay
    // null without a note or warning.
    CardRowView view{model.hotkey.id, settingsLabel(qs(model.hotkey.label), widget), nullptr, nullptr, nullptr};
    if (model.orphaned) setTextColor(*view.label, Color::fwMuted());
    texts->addWidget(view.label);
    if (model.orphaned) {
        view.orphanNote = settingsFootnote(uiText("Ziel nicht mehr vorhanden"), widget);
        texts->addWidget(view.orphanNote);
    }
    top->addLayout(texts, 1);
    top->addSpacing(8);
    // The keys as text only: card hotkeys are recorded in the inspector.
    auto* keys = new QLabel(qs(model.display), widget);
    keys->setFixedSize(124, 24);
    keys->setAlignment(Qt::AlignCenter);
    keys->setFont(FerrowaveBrand::mono(12, QFont::Medium));
    // HexArgb keeps the alpha in the colour's name; the default format would drop the 0.7.
    keys->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 5px; }")
                            .arg(Color::withOpacity(model.orphaned ? Color::fwMuted() : Color::fwPaper(), 1).name(QColor::HexArgb),
                                 Color::withOpacity(Color::fwInk(), 0.7).name(QColor::HexArgb),
                                 Color::withOpacity(Color::fwLine(), 0.7).name(QColor::HexArgb)));
    top->addWidget(keys, 0, Qt::AlignTop);
    auto* remove = iconButton("trash", uiText("Kurzbefehl löschen"), widget);
    view.remove = remove;
    top->addWidget(remove, 0, Qt::AlignTop);
    lines->addLayout(top);
    if (model.callout) {
        auto* callout = new CalloutBox;
        callout->present(*model.callout);
        view.callout = callout->text();
        auto* line = new QHBoxLayout;
        line->addWidget(callout);
        lines->addWidget(indented(line));
    }
    // Deferred: the button that was clicked goes with its row.
    connect(remove, &QToolButton::clicked, this, [this, id = model.hotkey.id] {
        // The queued call runs once control is back in the event loop. It carries the id rather
        // than the row, and with this as its context it is dropped if the tab is destroyed first.
        QMetaObject::invokeMethod(this, [this, id] { hotkeys_.removeCardBinding(id); }, Qt::QueuedConnection);
    });
    // The model and enabled state are kept with the widget, for refreshCardRows to compare on the
    // next pass.
    return {widget, view, model, enabled};
}

// These accessors use at(), which throws std::out_of_range for an action that has no row.
HotkeyRecorderButton& ShortcutsSettingsTab::recorder(HotkeyAction action) { return *actionRows_.at(action)->recorder; }
QComboBox& ShortcutsSettingsTab::targetPicker(HotkeyAction action) { return *actionRows_.at(action)->target; }
QComboBox* ShortcutsSettingsTab::stepPicker(HotkeyAction action) { return actionRows_.at(action)->step; }
QAbstractButton& ShortcutsSettingsTab::resetButton(HotkeyAction action) { return *actionRows_.at(action)->reset; }
QWidget& ShortcutsSettingsTab::actionSymbol(HotkeyAction action) { return *actionRows_.at(action)->symbol; }

QLabel* ShortcutsSettingsTab::callout(HotkeyAction action) {
    const ActionRowView& row = *actionRows_.at(action);
    // A hidden callout keeps its last message, so visibility decides whether there is one.
    // isVisibleTo asks relative to the tab and therefore answers correctly even while the tab
    // itself is not on screen.
    return row.callout->parentWidget()->isVisibleTo(this) ? row.callout->text() : nullptr;
}

}  // namespace fw
