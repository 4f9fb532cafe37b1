// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>

class QImage;

namespace fw {

/// How a card draws the parts that show its endpoint's state when the endpoint is off or its device is
/// missing: with less colour and less opacity. Buttons, grip, border and background keep theirs.
struct CardDimming {
    double saturation = 1;
    double opacity = 1;

    /// On: full colour. Off: saturation 0.15 at 0.55. Missing (on or off): saturation as by the power
    /// state, opacity 0.8, so a missing device stays readable.
    static CardDimming of(bool isOn, bool missing);

    bool isIdentity() const { return saturation >= 1 && opacity >= 1; }
    /// `color` with its saturation and opacity scaled.
    QColor apply(const QColor& color) const;
    /// The same for every pixel of a picture (premultiplied or not), in place.
    void apply(QImage& image) const;

    friend bool operator==(const CardDimming&, const CardDimming&) = default;
};

}  // namespace fw
