// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/CardDimming.hpp"

#include <QImage>
#include <algorithm>

namespace fw {
namespace {

// Saturation moves a colour towards its luminance (Rec. 709 weights), as compositors do.
double luminance(double r, double g, double b) {
    // The weights add up to 1, so a grey with equal channels has itself as luminance and no
    // saturation changes it.
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

}  // namespace

CardDimming CardDimming::of(bool isOn, bool missing) {
    return {isOn ? 1.0 : 0.15, missing ? 0.8 : (isOn ? 1.0 : 0.55)};
}

QColor CardDimming::apply(const QColor& color) const {
    const double r = color.redF(), g = color.greenF(), b = color.blueF();
    const double y = luminance(r, g, b);
    // At saturation 0.15 pure red has y = 0.2126, so red becomes 0.2126 + 0.15 * 0.7874 = 0.331
    // and green and blue 0.181.
    const auto mix = [&](double c) { return std::clamp(y + saturation * (c - y), 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(mix(r)), static_cast<float>(mix(g)),
                            static_cast<float>(mix(b)), static_cast<float>(color.alphaF() * opacity));
}

void CardDimming::apply(QImage& image) const {
    // Returning before the conversion leaves an undimmed picture in its own format.
    if (isIdentity()) return;
    // The loop reads each pixel as a 32-bit QRgb, which needs this format; the caller's image
    // keeps it afterwards.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double s = saturation, o = opacity;
    for (int row = 0; row < image.height(); ++row) {
        auto* pixel = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int column = 0; column < image.width(); ++column) {
            const QRgb p = pixel[column];
            const int a = qAlpha(p);
            if (a == 0) continue;
            // Premultiplied channels mix the same way: luminance is linear in them.
            const double r = qRed(p), g = qGreen(p), b = qBlue(p);
            const double y = luminance(r, g, b);
            const auto mix = [&](double c) {
                // Opacity scales colour and alpha alike, which premultiplied pixels need. Opaque
                // red at 0.15 and 0.55 becomes red 46, green and blue 25, alpha 140, each cut down
                // to a whole number.
                return static_cast<int>(std::clamp((y + s * (c - y)) * o, 0.0, 255.0));
            };
            pixel[column] = qRgba(mix(r), mix(g), mix(b), static_cast<int>(a * o));
        }
    }
}

}  // namespace fw
