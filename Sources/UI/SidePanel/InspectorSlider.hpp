// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QSlider>
#include <functional>

namespace fw {

/// A horizontal slider over a range of values: it shows the store's value without reporting it back,
/// keeps its place while the user holds it, and hands every value the user sets to `onChange`.
/// Thread: GUI thread.
class InspectorSlider final : public QSlider {
public:
    InspectorSlider(double lower, double upper, bool small, QWidget* parent = nullptr);

    /// Shows the value the store holds; ignored while the user holds the slider.
    void setShown(double value);
    double shownValue() const;
    /// Moves the slider as a drag to `value` would, reporting it.
    void moveTo(double value);

    std::function<void(double)> onChange;

private:
    int position(double value) const;
    double lower_;
    double upper_;
    bool showing_ = false;
};

}  // namespace fw
