// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/EffectEditors/GenericParametersView.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include "AudioUnits/AUParameterTree.hpp"
#include "AudioUnits/AudioUnit.hpp"
#include "UI/EffectEditors/EffectEditorRules.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

namespace Rules = EffectEditorRules;

// Builds a row of name, value and slider for each parameter of a unit and keeps the rows in step
// with the unit while the view is on screen. fill() makes the rows and connects each slider to its
// parameter; showEvent() fills again and then subscribes to value changes, which reach the rows
// through showValue(), and hideEvent() ends that subscription. rows_ holds plain pointers to the
// parameters and to the widgets of the rows, so it has to be emptied and refilled together with
// them.
GenericParametersView::GenericParametersView(std::shared_ptr<AudioUnit> unit, QWidget* parent)
    : QScrollArea(parent), unit_(std::move(unit)), content_(new QWidget), stack_(new QVBoxLayout(content_)) {
    setMinimumSize(340, 220);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    stack_->setContentsMargins(18, 18, 18, 18);
    stack_->setSpacing(14);
    stack_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    setWidget(content_);
    // The rows exist before the first show, so rowsHeight() has something to measure by then.
    fill();
}

void GenericParametersView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    fill();
    const auto tree = unit_->parameterTree();
    // Without a tree there is nothing to follow; fill() has already put up the notice instead of
    // rows.
    if (!tree) return;
    // A preset loaded, a scene applied or another editor of the unit: the rows show what the unit holds.
    followed_ = tree->observeValues([this](AUParameter& parameter) {
        for (const Row& row : rows_)
            if (row.parameter == &parameter) showValue(row);
    });
}

void GenericParametersView::hideEvent(QHideEvent* event) {
    QScrollArea::hideEvent(event);
    followed_.reset();
}

void GenericParametersView::showValue(const Row& row) {
    const float value = row.parameter->value();
    row.value->setText(qs(Rules::parameterValueText(value, row.parameter->unitName())));
    // A row without a slider ends here as well; its label has been updated by then.
    if (!row.slider || row.slider->isSliderDown()) return;
    // Without the blocker, setValue() would emit valueChanged, and the handler made in fill()
    // would write the value back to the parameter, rounded to a whole slider position.
    const QSignalBlocker quiet(row.slider);
    row.slider->setValue(Rules::sliderPosition(value, row.parameter->minValue(), row.parameter->maxValue()));
}

// The layout's margins and gaps are part of the hint: three rows of 40 px give 18 + 120 + 2 × 14 +
// 18 = 184.
int GenericParametersView::rowsHeight() const { return content_->sizeHint().height(); }

// Rebuilt each time the view comes on screen, so that a unit whose parameters changed shows them all.
void GenericParametersView::fill() {
    // Emptied first, because its label and slider pointers dangle as soon as the widgets below are
    // deleted.
    rows_.clear();
    // takeAt() hands over the layout item only, so widget and item are deleted separately; the
    // labels and the slider go with their row widget.
    while (QLayoutItem* item = stack_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto tree = unit_->parameterTree();
    if (!tree || tree->allParameters().empty()) {
        auto* empty = new QLabel(uiText("Dieses Plugin bietet keine einstellbaren Parameter."), content_);
        empty->setFont(FerrowaveBrand::systemFont(12));
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(Color::fwMuted().name()));
        stack_->addWidget(empty);
        return;
    }
    for (const auto& shared : tree->allParameters()) {
        AUParameter* parameter = shared.get();
        auto* row = new QWidget(content_);
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* line = new QHBoxLayout;
        auto* name = new QLabel(qs(parameter->displayName()), row);
        name->setFont(FerrowaveBrand::systemFont(12, QFont::Medium));
        auto* value = new QLabel(row);
        value->setFont(FerrowaveBrand::mono(11));
        value->setStyleSheet(QStringLiteral("color: %1;").arg(Color::fwMuted().name()));
        line->addWidget(name);
        line->addStretch(1);
        line->addWidget(value);
        column->addLayout(line);
        const float current = parameter->value();
        value->setText(qs(Rules::parameterValueText(current, parameter->unitName())));
        QSlider* slider = nullptr;
        if (Rules::hasSlider(*parameter)) {
            slider = new QSlider(Qt::Horizontal, row);
            slider->setRange(0, Rules::sliderSteps);
            // Set before the connection is made, so that placing the slider does not write to the
            // parameter.
            slider->setValue(Rules::sliderPosition(current, parameter->minValue(), parameter->maxValue()));
            column->addWidget(slider);
            // The label is the context object, so the connection ends when fill() deletes the row.
            QObject::connect(slider, &QSlider::valueChanged, value, [parameter, value](int position) {
                const float written = Rules::sliderValue(position, parameter->minValue(), parameter->maxValue());
                parameter->setValue(written);
                value->setText(qs(Rules::parameterValueText(written, parameter->unitName())));
            });
        }
        stack_->addWidget(row);
        rows_.push_back({parameter, value, slider});
    }
}

}  // namespace fw
