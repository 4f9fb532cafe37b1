// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/EchoCancellationSection.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/SidePanel/DuckingRuleEditorRules.hpp"
#include "UI/SidePanel/SidePanelControls.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

using namespace EchoCancellationSectionRules;

using SidePanelControls::setTextColor;

// There is no default label, so a compiler can warn when a new tone is not handled. The secondary
// tone leaves the switch for the return below.
QColor colorOf(Tone tone) {
    switch (tone) {
        case Tone::warning: return Color::fwWarn();
        case Tone::running: return Color::fwRun();
        case Tone::secondary: break;
    }
    return GraphUITheme::Drawer::secondaryText();
}

}  // namespace

// The widgets are made once and only updated by refresh(), which the constructor calls last
// because it touches all of them. The feed and its store are held by reference and must outlive
// the section.
EchoCancellationSection::EchoCancellationSection(PatchViewFeed& feed, ElementRef source, QWidget* parent)
    : QWidget(parent), feed_(feed), store_(feed.store()), uid_(source.uid) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QVBoxLayout* section = SidePanelControls::section(*column, localized("ECHO-UNTERDRÜCKUNG"), this);
    auto* controls = new QVBoxLayout;
    controls->setSpacing(10);
    section->addLayout(controls);

    toggle_ = new InspectorSwitch(localized("Musik und Spielton aus den Boxen herausrechnen"), true, this);
    // `clicked` reports only the user's action, so the setChecked() in refresh() does not write
    // back to the store.
    connect(toggle_, &QAbstractButton::clicked, this, [this](bool on) { store_.setEchoCancel(uid_, on); });
    controls->addWidget(toggle_, 0, Qt::AlignLeft);

    details_ = new QWidget(this);
    auto* details = new QVBoxLayout(details_);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(10);
    controls->addWidget(details_);

    auto* outputRow = new QHBoxLayout;
    outputRow->setSpacing(8);
    auto* speakers = new QLabel(uiText("Boxen"), details_);
    speakers->setFont(FerrowaveBrand::systemFont(11));
    setTextColor(*speakers, GraphUITheme::Drawer::primaryText());
    outputRow->addWidget(speakers);
    picker_ = new QComboBox(details_);
    picker_->setAccessibleName(uiText("Boxen"));
    picker_->setFont(FerrowaveBrand::systemFont(11));
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // `activated` comes only from a choice by the user, not from setCurrentIndex(). The index
    // refers to `shownEntries_`, which therefore has to match the picker's items one to one; the
    // check turns away -1 and anything past the end.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || static_cast<std::size_t>(index) >= shownEntries_.size()) return;
        const std::string& value = shownEntries_[static_cast<std::size_t>(index)].value;
        // An empty value is the standard entry and clears the choice. The uid is copied into the
        // optional before the call, so it stays valid even if a redraw replaces `shownEntries_`
        // meanwhile.
        store_.setEchoOutput(uid_, value.empty() ? std::nullopt : std::optional(value));
    });
    outputRow->addWidget(picker_);
    outputRow->addStretch(1);
    details->addLayout(outputRow);

    status_ = new QLabel(details_);
    status_->setFont(FerrowaveBrand::systemFont(10));
    status_->setWordWrap(true);
    details->addWidget(status_);
    auto* delay = new QLabel(uiText("Verzögert dieses Mikro um 19 ms."), details_);
    delay->setFont(FerrowaveBrand::systemFont(9.5));
    setTextColor(*delay, GraphUITheme::Drawer::secondaryText());
    details->addWidget(delay);

    refresh();
}

EchoCancellationSection::~EchoCancellationSection() = default;

// Takes everything from the snapshot. While echo cancellation is off it stops after the switch,
// and the hidden picker and status keep their last state until it is on again.
void EchoCancellationSection::refresh() {
    const PatchSnapshot& patch = feed_.snapshot();
    setVisible(DuckingRuleEditorRules::isDeviceSource(patch, uid_));
    const bool on = enabled(patch, uid_);
    toggle_->setChecked(on);
    details_->setVisible(on);
    if (!on) return;

    auto entries = pickerEntries(patch, uid_);
    // Clearing, filling and selecting would each report an index change; listeners on the picker
    // hear none of it.
    const QSignalBlocker quiet(picker_);
    // The items are replaced only when a label, a uid or the order differs, so a redraw for
    // another reason does not disturb an open list.
    if (entries != shownEntries_) {
        shownEntries_ = std::move(entries);
        picker_->clear();
        for (const auto& entry : shownEntries_) picker_->addItem(qs(entry.label));
    }
    // With no output chosen this is the empty value, which selects the first entry. A chosen
    // output is found as well, because pickerEntries() adds it when the candidates lack it.
    const std::string shown = shownValue(patch, uid_);
    for (std::size_t i = 0; i < shownEntries_.size(); ++i)
        if (shownEntries_[i].value == shown) picker_->setCurrentIndex(static_cast<int>(i));

    const Status line = status(patch, uid_);
    status_->setText(qs(line.text));
    setTextColor(*status_, colorOf(line.tone));
}

}  // namespace fw
