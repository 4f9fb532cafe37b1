// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <memory>

#include "Foundation/Subscription.hpp"

class QSlider;

namespace fw {

class AudioUnit;
class DrawerParameterRow;
struct CuratedFilter;

/// The editor of a curated one-knob filter: the knob with its label and value, and the filter's hint.
/// The knob shows the unit's state when the panel comes on screen and follows it while shown (a preset, a
/// scene, the control API); a unit without the read-back parameter leaves it where it stands. Moving it
/// drives every parameter of the macro together.
class CuratedMacroPanel : public QWidget {
public:
    CuratedMacroPanel(std::shared_ptr<AudioUnit> unit, const CuratedFilter& curated, QWidget* parent = nullptr);

    double macroValue() const noexcept { return macroValue_; }
    QSlider* knob() const { return knob_; }
    DrawerParameterRow* row() const { return row_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setMacro(double position);
    void readBack();

    std::shared_ptr<AudioUnit> unit_;
    const CuratedFilter& curated_;
    double macroValue_ = 0;
    // The knob's own writes come back through the unit's parameters: they are not read back.
    bool applying_ = false;
    QSlider* knob_;
    DrawerParameterRow* row_;
    Subscription followed_;
};

}  // namespace fw
