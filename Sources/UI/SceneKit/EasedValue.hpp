// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QEasingCurve>
#include <QVariantAnimation>
#include <functional>
#include <utility>

namespace fw {

/// The ease-out of the views' small transitions: quick at first, settling gently.
inline QEasingCurve easeOutCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

/// A number that eases out to each new target over a fixed time, from wherever it stands, and hands
/// every step to its owner: a hover look, an opacity. It moves on the program's clock, as Qt's
/// animations do.
/// Thread: GUI thread.
class EasedValue {
public:
    EasedValue(double start, int milliseconds, std::function<void(double)> onStep)
        : onStep_(std::move(onStep)), target_(start) {
        animation_.setDuration(milliseconds);
        animation_.setEasingCurve(easeOutCurve());
        animation_.setStartValue(start);
        animation_.setEndValue(start);
        QObject::connect(&animation_, &QVariantAnimation::valueChanged, [this](const QVariant& value) {
            if (onStep_ && !quiet_) onStep_(value.toDouble());
        });
        // The curve's last step may fall a hair short: the owner ends on the target itself.
        QObject::connect(&animation_, &QVariantAnimation::finished, [this] {
            if (onStep_) onStep_(target_);
        });
    }
    EasedValue(const EasedValue&) = delete;
    EasedValue& operator=(const EasedValue&) = delete;

    /// Eases towards `target` from the value now; nothing when it is the target already.
    void to(double target) {
        if (target == target_) return;
        const double from = value();
        target_ = target;
        animation_.stop();
        animation_.setStartValue(from);
        animation_.setEndValue(target);
        animation_.start();
    }
    /// Stands at `value` at once, without a step to the owner.
    void set(double value) {
        quiet_ = true;
        animation_.stop();
        target_ = value;
        animation_.setStartValue(value);
        animation_.setEndValue(value);
        animation_.setCurrentTime(0);
        quiet_ = false;
    }
    double value() const {
        return animation_.state() == QAbstractAnimation::Running ? animation_.currentValue().toDouble() : target_;
    }
    double target() const noexcept { return target_; }

private:
    QVariantAnimation animation_;
    std::function<void(double)> onStep_;
    double target_;
    bool quiet_ = false;
};

}  // namespace fw
