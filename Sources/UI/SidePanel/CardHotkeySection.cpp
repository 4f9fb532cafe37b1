// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/CardHotkeySection.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "App/Hotkeys/GlobalHotkeys.hpp"
#include "Foundation/Localization.hpp"
#include "UI/EffectEditors/DrawerControls.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Hotkeys/HotkeyRecorderButton.hpp"
#include "UI/SidePanel/InspectorContentRules.hpp"
#include "UI/SidePanel/SidePanelControls.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

using Note = InspectorContentRules::HotkeyNote;

// Maps the rule's tint to a palette colour. NoteBox calls it once in its constructor and uses the
// result for symbol, text and background alike.
QColor tintOf(Note::Tint tint) {
    switch (tint) {
        case Note::Tint::warn: return Color::fwWarn();
        case Note::Tint::alert: return Color::fwAlert();
        case Note::Tint::secondary: return GraphUITheme::Drawer::secondaryText();
    }
    // Reached only by a value outside the cases above; it gets the quiet secondary colour, so a
    // colour is returned on this path too.
    return GraphUITheme::Drawer::secondaryText();
}

// The one-line notice: the symbol and the wrapped text in the tint, on the tint at 12 % in a rounded box.
class NoteBox final : public QWidget {
public:
    NoteBox(const Note& note, QWidget* parent) : QWidget(parent), tint_(tintOf(note.tint)) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 5, 8, 5);
        row->setSpacing(6);
        auto* symbol = new QLabel(this);
        symbol->setPixmap(Symbols::icon(note.symbol, tint_, 10).pixmap(10, 10));
        // Aligned to the top, the symbol stays beside the first line when the text wraps onto
        // several.
        row->addWidget(symbol, 0, Qt::AlignTop);
        text = new QLabel(qs(note.text), this);
        text->setFont(FerrowaveBrand::systemFont(10.5));
        text->setWordWrap(true);
        SidePanelControls::setTextColor(*text, tint_);
        row->addWidget(text, 1);
    }
    // Public so that rebuild() can hand it out as the section's notice; the box owns it as its
    // child, so it goes when the box goes.
    QLabel* text;

protected:
    // A parent paints before its children, so this background lies under the symbol and the text.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(box, Color::withOpacity(tint_, 0.12));
    }

private:
    QColor tint_;
};

}  // namespace

CardHotkeySection::CardHotkeySection(GlobalHotkeys& hotkeys, HotkeyCard card, std::string label, QWidget* parent)
    : QWidget(parent), hotkeys_(hotkeys), card_(std::move(card)), label_(std::move(label)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    // A stored hotkey takes the card's name as it is now.
    hotkeys_.renameCardBinding(card_, label_);
    // Follows the rename, so what is read from the registry here already carries the current name.
    rebuild();
}

// Replaces the whole body instead of updating single widgets. The constructor calls it, and so do
// the recorder's and the remove button's callbacks after each change. The recorder, button, notice
// and action label are new each time, so a pointer taken from an accessor is good only until the
// next rebuild.
void CardHotkeySection::rebuild() {
    // The recorder that reported may still be on the stack: the old body goes later.
    if (body_) {
        // Hidden at once, the old body takes no room in the column while it waits for its deletion
        // in the event loop.
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* stack = new QVBoxLayout(body_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(9);
    stack->addWidget(drawerSectionHeading(uiText("Kurzbefehl"), body_));

    // Read once per build: the keys shown, the remove button's state and its opacity all follow
    // from this one answer and so agree.
    const auto binding = hotkeys_.cardBinding(card_);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(uiText("Diese Karte umschalten"), body_);
    title->setFont(FerrowaveBrand::systemFont(11.5, QFont::Medium));
    SidePanelControls::setTextColor(*title, GraphUITheme::Drawer::primaryText());
    texts->addWidget(title);
    action_ = new QLabel(qs(InspectorContentRules::hotkeyAction(card_)), body_);
    action_->setFont(FerrowaveBrand::systemFont(10.5));
    action_->setWordWrap(true);
    SidePanelControls::setTextColor(*action_, GraphUITheme::Drawer::secondaryText());
    texts->addWidget(action_);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    // Stays empty when the card has no hotkey; otherwise only the key code and modifiers are
    // passed on to the recorder.
    std::optional<HotkeyBinding> shown;
    if (binding) shown = HotkeyBinding{.keyCode = binding->keyCode, .modifiers = binding->modifiers};
    recorder_ = new HotkeyRecorderButton(
        shown, HotkeyFieldStyle::drawer,
        [this](const HotkeyBinding& keys) {
            // Stored before the rebuild, because rebuild() shows what the registry holds and not
            // what was just typed.
            hotkeys_.setCardBinding(keys, card_, label_);
            rebuild();
        },
        &hotkeys_.backEnd(), body_);
    recorder_->setFixedSize(128, 26);
    row->addWidget(recorder_, 0, Qt::AlignVCenter);
    remove_ = new DrawerIconButton("xmark", false, uiText("Kurzbefehl entfernen"), [this] {
        hotkeys_.removeCardBinding(card_);
        rebuild();
    }, body_);
    // Without a hotkey there is nothing to remove: the button stays in its place, so the row keeps
    // its layout, but it is disabled and dimmed to 35 %.
    remove_->setEnabled(binding.has_value());
    auto* fade = new QGraphicsOpacityEffect(remove_);
    fade->setOpacity(binding ? 1.0 : 0.35);
    remove_->setGraphicsEffect(fade);
    row->addWidget(remove_, 0, Qt::AlignVCenter);
    stack->addLayout(row);

    // Cleared first, since the old label belongs to the body being discarded; when there is no
    // note, notice() then returns null.
    notice_ = nullptr;
    if (const auto note = InspectorContentRules::hotkeyNote(hotkeys_, card_)) {
        auto* box = new NoteBox(*note, body_);
        notice_ = box->text;
        stack->addWidget(box);
    }
    column_->addWidget(body_);
}

}  // namespace fw
