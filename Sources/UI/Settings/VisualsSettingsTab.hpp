// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <vector>

#include "Foundation/Subscription.hpp"
#include "UI/Settings/AccentSwatch.hpp"

class QColorDialog;
class QLabel;
class QPushButton;
class QSlider;

namespace fw {

/// The settings window's "Visuals" tab: the accent colour (six presets, a free colour, the reset to
/// the default) and the gap of the graph's card grid. Every change is stored at once and read afresh
/// by everything that paints with it; the tab shows the stored values, also when they change elsewhere.
/// Thread: GUI thread.
class VisualsSettingsTab final : public QWidget {
public:
    explicit VisualsSettingsTab(QWidget* parent = nullptr);
    ~VisualsSettingsTab() override;

    const std::vector<AccentSwatch*>& swatches() const noexcept { return swatches_; }
    QAbstractButton& colorWell() { return *well_; }
    QPushButton& resetButton() { return *reset_; }
    QSlider& gapSlider() { return *gapSlider_; }
    QLabel& gapValue() { return *gapValue_; }
    /// Stores a colour as the free accent, as choosing it in the colour dialog does.
    void pickColor(const QColor& color);

private:
    void showStoredValues();
    void openColorDialog();

    std::vector<AccentSwatch*> swatches_;
    AccentSwatch* well_;
    QPushButton* reset_;
    QLabel* gapValue_;
    QSlider* gapSlider_;
    std::vector<Subscription> observers_;
};

}  // namespace fw
