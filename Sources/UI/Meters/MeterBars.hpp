// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>

#include "UI/Meters/MeterBarLayout.hpp"

namespace fw {

/// One channel's level as a column of LED segments, with an optional volume line and label block.
/// `width` is the bar's; its height is what the layout gives it. No state of its own.
/// Thread: GUI thread.
class VerticalMeterBar final : public QWidget {
public:
    VerticalMeterBar(MeterBarLayout::Input input, double width, QWidget* parent = nullptr);
    void setInput(MeterBarLayout::Input input);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MeterBarLayout::Input input_;
};

/// The same as a row, filling the width its parent gives it, the label block at the left.
class HorizontalMeterBar final : public QWidget {
public:
    explicit HorizontalMeterBar(MeterBarLayout::Input input, QWidget* parent = nullptr);
    void setInput(MeterBarLayout::Input input);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MeterBarLayout::Input input_;
};

}  // namespace fw
