// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <memory>

class QSlider;

namespace fw {

class AudioUnit;
class DrawerParameterRow;
struct CuratedFilter;

/// The editor of a curated one-knob filter: the knob with its label and value, and the filter's hint.
/// The knob shows the unit's state each time the panel comes on screen; moving it drives every parameter
/// of the macro together.
class CuratedMacroPanel : public QWidget {
public:
    CuratedMacroPanel(std::shared_ptr<AudioUnit> unit, const CuratedFilter& curated, QWidget* parent = nullptr);

    double macroValue() const noexcept { return macroValue_; }
    QSlider* knob() const { return knob_; }
    DrawerParameterRow* row() const { return row_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setMacro(double position);

    std::shared_ptr<AudioUnit> unit_;
    const CuratedFilter& curated_;
    double macroValue_ = 0;
    QSlider* knob_;
    DrawerParameterRow* row_;
};

}  // namespace fw
