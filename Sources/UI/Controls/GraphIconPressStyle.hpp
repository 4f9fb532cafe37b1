// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>
#include <functional>

namespace fw {

/// The press feedback of round icon buttons: while pressed the label shrinks to 0.86 about its centre
/// and brightens by 0.12, springing in and out (0.2 s).
class GraphIconPressStyle {
public:
    explicit GraphIconPressStyle(QAbstractButton& button);

    /// 0 (released) … 1 (pressed), with the spring's overshoot.
    double amount() const { return press_.currentValue().toDouble(); }
    double scale() const { return 1 - 0.14 * amount(); }
    double brightness() const { return 0.12 * amount(); }

    /// Paints what `draw` paints into the button's `rect`, scaled and brightened by the press.
    void paint(QPainter& painter, const QRectF& rect, const std::function<void(QPainter&)>& draw) const;

private:
    QVariantAnimation press_;
};

}  // namespace fw
