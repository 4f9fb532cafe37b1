// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QSlider>
#include <functional>

namespace fw {

/// A horizontal slider over a range of values: it shows the store's value without reporting it back and
/// keeps its place while the user holds it. A press on it is one gesture: each value it passes through is
/// handed to `onMove` (to be heard, not stored) and the value it is let go at to `onCommit` once. A key or
/// wheel step (with the keyboard focus) is a gesture of its own and goes to `onCommit` alone. A gesture
/// cut short by the slider being hidden while held goes to `onCancel`.
/// Thread: GUI thread.
class InspectorSlider final : public QSlider {
public:
    InspectorSlider(double lower, double upper, bool small, QWidget* parent = nullptr);

    /// Shows the value the store holds; ignored while the user holds the slider.
    void setShown(double value);
    double shownValue() const;
    /// Steps the slider to `value` as a key would: one gesture, committed.
    void moveTo(double value);
    /// The user holds the slider down: a gesture is under way.
    bool isHeld() const noexcept { return held_; }

    std::function<void(double)> onMove;
    std::function<void(double)> onCommit;
    std::function<void()> onCancel;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int position(double value) const;
    double lower_;
    double upper_;
    bool showing_ = false;
    bool held_ = false;
};

}  // namespace fw
