// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/EffectEditors/CuratedMacroPanel.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <cmath>

#include "App/PatchModel/CuratedFilter.hpp"
#include "AudioUnits/AUParameterTree.hpp"
#include "AudioUnits/AudioUnit.hpp"
#include "UI/EffectEditors/DrawerControls.hpp"
#include "UI/EffectEditors/EffectEditorRules.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

namespace {
// Ties a slider of 0 to 1000 steps to a macro position from 0 to 1 and keeps it in step with the
// unit. A move of the slider goes through setMacro to the unit's parameters; a change in the unit
// comes back through an observer to readBack, which sets the slider with its signals blocked. The
// observer is set up in showEvent and dropped in hideEvent.
constexpr int knobSteps = 1000;
}

CuratedMacroPanel::CuratedMacroPanel(std::shared_ptr<AudioUnit> unit, const CuratedFilter& curated, QWidget* parent)
    : QWidget(parent), unit_(std::move(unit)), curated_(curated), knob_(new QSlider(Qt::Horizontal)) {
    knob_->setRange(0, knobSteps);
    knob_->setAttribute(Qt::WA_MacSmallSize);
    row_ = new DrawerParameterRow(uiText(curated.macro.label), qs(curated.macro.display(0)), knob_, this);
    auto* hint = new QLabel(uiText(curated.hint), this);
    hint->setWordWrap(true);
    hint->setFont(FerrowaveBrand::sans(10));
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(Color::fwMuted().name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    column->addWidget(row_);
    column->addWidget(hint);
    column->addStretch(1);
    connect(knob_, &QSlider::valueChanged, this, [this](int step) {
        setMacro(static_cast<double>(step) / knobSteps);
        // While the flag is up, the observer ignores notifications that arrive during the write,
        // so a half-written macro does not move the knob.
        applying_ = true;
        EffectEditorRules::applyMacro(curated_, *unit_, macroValue_);
        applying_ = false;
    });
}

void CuratedMacroPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Read before observing, because changes made while the panel was hidden were not followed.
    readBack();
    const auto tree = unit_->parameterTree();
    if (!tree) return;
    followed_ = tree->observeValues([this, address = curated_.macro.readAddress](AUParameter& parameter) {
        // A knob under the user's finger is left alone; otherwise the read-back would pull it away
        // during the drag.
        if (!applying_ && parameter.address() == address && !knob_->isSliderDown()) readBack();
    });
}

void CuratedMacroPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    followed_.reset();
}

void CuratedMacroPanel::readBack() {
    // Without a position macroValue_ keeps its last value, and the slider is set to that.
    if (const auto position = EffectEditorRules::readBackMacro(curated_, *unit_)) setMacro(*position);
    // Unblocked, setValue would emit valueChanged and write the rounded step back to the unit:
    // 0.3337 becomes step 334, while macroValue_ stays 0.3337.
    const QSignalBlocker quiet(knob_);
    knob_->setValue(static_cast<int>(std::lround(macroValue_ * knobSteps)));
}

void CuratedMacroPanel::setMacro(double position) {
    macroValue_ = position;
    row_->setValueText(qs(curated_.macro.display(position)));
}

}  // namespace fw
