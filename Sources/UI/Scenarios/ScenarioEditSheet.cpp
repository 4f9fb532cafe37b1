// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Scenarios/ScenarioEditSheet.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/Foundation/QtText.hpp"
#include "UI/Scenarios/ScenarioViewRules.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// One symbol of the picker: 28 × 28 on a rounded tile, the chosen one in ink on the accent.
class IconChoice final : public QAbstractButton {
public:
    IconChoice(std::string symbol, QWidget* parent) : QAbstractButton(parent), symbol_(std::move(symbol)) {
        setFixedSize(28, 28);
        // A click on a checkable button flips its state before `clicked` is sent. chooseIcon()
        // then sets every button anew, so clicking the chosen symbol again leaves it chosen.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // The button has no text, only a painted symbol, so assistive technology gets the symbol's
        // name.
        setAccessibleName(qs(symbol_));
    }
    const std::string& symbol() const noexcept { return symbol_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isChecked() ? Color::fwAccent() : Color::withOpacity(Qt::black, 0.22));
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
        Symbols::paint(painter, QRectF(7, 7, 14, 14), symbol_, isChecked() ? Color::fwInk() : Color::fwPaper());
    }

private:
    std::string symbol_;
};

}  // namespace

// Builds the fields first, then connects them, then fills in the starting values. Exactly one of
// the two callbacks is meant to answer for a sheet; answered_ keeps a second answer from getting
// through.
ScenarioEditSheet::ScenarioEditSheet(std::optional<Scenario> existing,
                                     std::function<void(std::string, std::string)> onSave,
                                     std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent), onSave_(std::move(onSave)), onCancel_(std::move(onCancel)) {
    setWindowModality(Qt::WindowModal);
    // The dialog is deleted once it closes, so an owner must hold it through a pointer that
    // notices this, such as a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    const auto texts = ScenarioViews::sheetTexts(existing.has_value());
    title_ = qs(texts.title);
    showsHint_ = texts.hint.has_value();
    setWindowTitle(title_);
    setMinimumWidth(320);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* title = new QLabel(title_, this);
    title->setFont(FerrowaveBrand::appKitSans(14, QFont::DemiBold));
    column->addWidget(title);
    if (texts.hint) {
        auto* hint = new QLabel(qs(*texts.hint), this);
        hint->setWordWrap(true);
        hint->setFont(FerrowaveBrand::appKitSans(11, QFont::Normal));
        QPalette p = hint->palette();
        p.setColor(QPalette::WindowText, Color::fwMuted());
        hint->setPalette(p);
        column->addWidget(hint);
    }
    name_ = new QLineEdit(this);
    name_->setPlaceholderText(uiText("Name"));
    name_->setFixedWidth(260);
    column->addWidget(name_);

    auto* picker = new QHBoxLayout;
    picker->setSpacing(6);
    for (std::string_view symbol : Scenario::iconChoices) {
        auto* choice = new IconChoice(std::string(symbol), this);
        connect(choice, &QAbstractButton::clicked, this, [this, choice] { chooseIcon(choice->symbol()); });
        icons_.push_back(choice);
        picker->addWidget(choice);
    }
    picker->addStretch();
    column->addLayout(picker);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = new QPushButton(uiText("Abbrechen"), this);
    save_ = new QPushButton(qs(texts.confirm), this);
    // Return in the name field presses the default button, but not while follow() has it disabled.
    save_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    // The button calls the same virtual reject() as Escape and closing the window, so all three
    // report a cancel in one place.
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    connect(save_, &QPushButton::clicked, this, [this] {
        // Checks the name again at the moment of the click and ignores a further click after an
        // answer.
        if (!ScenarioViews::canSave(utf8(name_->text())) || answered_) return;
        // Set before accept(), so that a reject() arriving during or after the closing no longer
        // reports a cancel.
        answered_ = true;
        // Callback, name and symbol are copied to locals because accept() closes a dialog that
        // deletes itself; the call after it needs none of its members. The owner thus hears the
        // outcome when the sheet is already closed.
        const auto onSave = onSave_;
        const std::string name = ScenarioViews::trimmedName(utf8(name_->text()));
        const std::string icon = icon_;
        accept();
        onSave(name, icon);
    });
    connect(name_, &QLineEdit::textChanged, this, [this] { follow(); });

    // A rename starts from the scenario's name and symbol.
    name_->setText(existing ? qs(existing->name) : QString());
    // Goes through chooseIcon() so that icon_ and the checked button agree from the start.
    chooseIcon(existing ? existing->icon : std::string(ScenarioViews::defaultIcon));
    // Needed for a new scenario: setting an empty text on an empty field sends no textChanged, so
    // the save button would otherwise keep its initial enabled state.
    follow();
}

// Keeps the choice exclusive by checking the button whose symbol matches and unchecking the
// others. A symbol outside the picker leaves no button checked but stays in icon_, so a rename
// that does not touch the picker saves it unchanged. The cast holds because the constructor puts
// nothing but IconChoice objects into icons_.
void ScenarioEditSheet::chooseIcon(std::string icon) {
    icon_ = std::move(icon);
    for (auto* button : icons_) button->setChecked(static_cast<IconChoice*>(button)->symbol() == icon_);
}

QString ScenarioEditSheet::title() const { return title_; }

void ScenarioEditSheet::follow() { save_->setEnabled(ScenarioViews::canSave(utf8(name_->text()))); }

// Tells the owner first, then closes. After a save or an earlier cancel it just closes, without a
// second report.
void ScenarioEditSheet::reject() {
    if (!answered_) {
        answered_ = true;
        if (onCancel_) onCancel_();
    }
    QDialog::reject();
}

}  // namespace fw
