// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/EffectEditors/EqualiserEditor.hpp"

#include <QBoxLayout>
#include <algorithm>

#include "AudioEngine/AudioUnitNode.hpp"
#include "FerrowaveCore/Units/BuiltIn/EqualizerAU.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "UI/EffectEditors/EqualiserBandRow.hpp"
#include "UI/EffectEditors/EqualiserCanvas.hpp"
#include "UI/EffectEditors/UnitViewHost.hpp"

namespace fw {

// Stacks the curve canvas over the band row and lets both work on one shared Editing object; an
// edit made in either reaches the other through its callback. Showing the editor starts a timer
// that feeds the spectrum to the canvas and a subscription to the unit's band changes, and hiding
// it drops both. The unit is held weakly and locked anew at each use, so a missing unit leaves the
// view standing.
EQEditorView::EQEditorView(std::weak_ptr<EqualizerAU> eq, std::optional<double> fixedHeight,
                           std::function<void(bool)> holdBypass, QWidget* parent)
    : QWidget(parent), eq_(eq), editing_(eq) {
    // Without a fixed height both floors hold, 480 for the editor and 440 for the canvas; a height
    // of 600 gives 600 and 560.
    const double fixed = fixedHeight.value_or(0);
    setMinimumHeight(static_cast<int>(std::max(fixed, 480.0)));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    // The callback reads row_ when it runs, and row_ is set only below, so it must not run during
    // the canvas's construction.
    canvas_ = new EqualiserCanvas(editing_, [this] { row_->refresh(); }, this);
    canvas_->setMinimumHeight(static_cast<int>(std::max(fixed - 40, 440.0)));
    stack->addWidget(canvas_, 1);
    row_ = new EqualiserBandRow(editing_, eq, std::move(holdBypass), [this] { canvas_->bandsChanged(); }, this);
    stack->addWidget(row_);
}

EQEditorView::~EQEditorView() = default;

void EQEditorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // poll_ doubles as the mark of being on screen: a repeated show event must not reach appear(),
    // which would drop the selection.
    if (poll_) return;
    editing_.appear();
    spectrum_.clear();
    canvas_->setSpectrum(spectrum_);
    refresh();
    poll_ = std::make_unique<RepeatingTimer>(DispatchQueue::main(), EqualiserRules::spectrumInterval,
                                             [this] { tick(); });
    if (const auto eq = eq_.lock())
        bandsFollowed_ = eq->bandsChanged.connect([this] {
            // A signal that brings the list already shown makes follow() return false and costs no
            // refresh.
            if (editing_.follow()) refresh();
        });
}

void EQEditorView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The row's solo and A/B buttons end their holds as they hide with the editor.
    poll_.reset();
    bandsFollowed_.reset();
}

void EQEditorView::tick() {
    const auto eq = eq_.lock();
    if (!eq) return;
    eq->spectrum(spectrum_);
    canvas_->setSpectrum(spectrum_);
}

void EQEditorView::refresh() {
    canvas_->bandsChanged();
    row_->refresh();
}

std::shared_ptr<AUViewController> equaliserEditorController(const std::shared_ptr<AudioUnitNode>& unit) {
    auto eq = unit ? std::dynamic_pointer_cast<EqualizerAU>(unit->audioUnit()) : nullptr;
    if (!eq) return nullptr;
    auto controller = std::make_shared<WidgetViewController>("EQEditorView", new EQEditorView(eq));
    controller->setPreferredContentSize({EQEditorView::desiredWidth(), 480});
    return controller;
}

}  // namespace fw
