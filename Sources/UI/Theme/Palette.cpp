// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Theme/Palette.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <cctype>

#include "Foundation/Localization.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw::Color {
namespace {

// Supplies the colours for views and widgets, from fixed values, colour texts and the stored
// accent. Named fixed colours come from fixed(), which keeps one object per value, and the theme
// groups hand on references to those objects. The accent is parsed anew from the settings on each
// call. applyApplicationPalette() copies the colours into Qt's palette, so it has to run again
// before widgets see a new accent.
QColor rgb(unsigned v) { return QColor::fromRgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }

// One shared colour per value, made on first use.
template <unsigned value>
const QColor& fixed() {
    // Each template value has its own static, so names with equal values, such as fwInk() and
    // fwStage(), return the same object.
    static const QColor color = rgb(value);
    return color;
}

}  // namespace

std::optional<QColor> fwColor(std::string_view hex) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!hex.empty() && blank(hex.front())) hex.remove_prefix(1);
    while (!hex.empty() && blank(hex.back())) hex.remove_suffix(1);
    // Only one "#" goes, and blanks behind it stay: "##abc" and "# abc" both leave four characters
    // and are refused below.
    if (hex.starts_with('#')) hex.remove_prefix(1);
    std::string digits(hex);
    // Short form: "abc" becomes "aabbcc". The six characters are copied into the list before the
    // assignment overwrites the string they come from.
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    if (digits.size() != 6) return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        // The cast matters because the character functions are undefined for negative values,
        // which a plain char may hold for non-ASCII bytes.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        // Shifts the earlier digits up by one hex place and adds the new one: "2D" gives 2 * 16 +
        // 13 = 45.
        value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                       ? c - '0'
                                                       : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    return rgb(value);
}

QColor fwAccent() {
    const auto stored = UserDefaults::standard().stringValue(accentKey);
    if (stored)
        if (auto color = fwColor(*stored)) return *color;
    // Dereferenced without a check, so defaultAccentHex must remain a text that fwColor() accepts.
    return *fwColor(defaultAccentHex);
}

const QColor& fwInk() { return fixed<0x0B0B0E>(); }
const QColor& fwInk2() { return fixed<0x141418>(); }
const QColor& fwWine() { return fixed<0x1F1F23>(); }
const QColor& fwPaper() { return fixed<0xF2F2F0>(); }
const QColor& fwMuted() { return fixed<0x8A8A92>(); }
const QColor& fwAlert() { return fixed<0xCF5046>(); }
const QColor& fwStage() { return fixed<0x0B0B0E>(); }
const QColor& fwBand() { return fixed<0x101014>(); }
const QColor& fwCell() { return fixed<0x141418>(); }
const QColor& fwLine() { return fixed<0x2E2E33>(); }
const QColor& fwRun() { return fixed<0x3FB268>(); }
const QColor& fwWarn() { return fixed<0xE8C545>(); }
const QColor& fwOrange() { return fixed<0xF0872F>(); }
const QColor& fwBlue() { return fixed<0x4C8DFF>(); }

QColor withOpacity(const QColor& color, double opacity) {
    QColor c = color;
    c.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return c;
}

QColor layered(const QColor& below, const QColor& over) {
    // Blended by the painter itself, on one pixel: its rounding is the one a screen would show.
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so the pixel needs the lower colour before anything
    // is blended onto it.
    pixel.fill(below);
    QPainter painter(&pixel);
    painter.fillRect(QRect(0, 0, 1, 1), over);
    // Ends painting before the pixel is read back.
    painter.end();
    return pixel.pixelColor(0, 0);
}

}  // namespace fw::Color

namespace fw {

QLinearGradient ampelGradient(QPointF start, QPointF end) {
    QLinearGradient gradient(start, end);
    // The points are fractions of the painted shape, so (0, 0) to (1, 0) runs from left to right
    // at any width.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0.0, Color::fwRun());
    // Repeating the colour of the first stop keeps this stretch solid. From here it blends towards
    // the next stop, so 0.70 is halfway between green and yellow.
    gradient.setColorAt(0.62, Color::fwRun());
    gradient.setColorAt(0.78, Color::fwWarn());
    gradient.setColorAt(0.94, Color::fwAlert());
    gradient.setColorAt(1.0, Color::fwAlert());
    return gradient;
}

namespace GraphUITheme::Drawer {
const QColor& background() { return Color::fwStage(); }
const QColor& primaryText() { return Color::fwPaper(); }
const QColor& secondaryText() { return Color::fwMuted(); }
const QColor& rowBackground() { return Color::fwInk2(); }
const QColor& emptyBackground() { return Color::fwInk(); }
const QColor& effectBackground() { return Color::fwCell(); }
const QColor& effectDisabledBackground() { return Color::fwInk2(); }
const QColor& effectBorder() { return Color::fwLine(); }
}  // namespace GraphUITheme::Drawer

namespace GraphUITheme::ViewModeSwitch {
const QColor& background() {
    static const QColor color = QColor::fromRgbF(0.16f, 0.16f, 0.18f);
    return color;
}
const QColor& border() {
    // withOpacity() returns by value; the static keeps that value alive for the reference handed
    // out.
    static const QColor color = Color::withOpacity(Qt::white, 0.07);
    return color;
}
const QColor& selectedBackground() { return Color::fwStage(); }
const QColor& selectedText() { return Color::fwPaper(); }
const QColor& idleText() { return Color::fwMuted(); }
}  // namespace GraphUITheme::ViewModeSwitch

namespace CardTint {

const QColor& neutralGray() {
    static const QColor color = QColor::fromRgbF(0.58f, 0.58f, 0.58f, 0.32f);
    return color;
}

const QColor& micRed() {
    static const QColor color = QColor::fromRgbF(0.62f, 0.24f, 0.22f, 0.85f);
    return color;
}

const std::vector<Option>& options() {
    // Built once, so the labels keep the language in force at the first call, and references into
    // the list stay valid.
    static const std::vector<Option> list = [] {
        // Dereferences the result unchecked, so each text passed here must be a valid colour.
        const auto hex = [](std::string_view text) { return *Color::fwColor(text); };
        QColor gold = hex("#C2A878");
        // A colour text carries no alpha, so gold gets its transparency separately. Gray and red
        // bring theirs from the functions above.
        gold.setAlphaF(0.85f);
        return std::vector<Option>{
            {"gray", localized("Grau"), neutralGray()},     {"red", localized("Rot"), micRed()},
            {"copper", localized("Kupfer"), hex("#8A4F2D")}, {"petrol", localized("Petrol"), hex("#2D5F5A")},
            {"violet", localized("Violett"), hex("#4A3D73")}, {"olive", localized("Oliv"), hex("#6B622A")},
            {"steel", localized("Stahlblau"), hex("#2F527A")}, {"berry", localized("Beere"), hex("#7A2F4F")},
            {"gold", localized("Gold"), gold},
        };
    }();
    return list;
}

std::optional<QColor> color(const std::optional<std::string>& key) {
    if (!key) return std::nullopt;
    // Compares whole keys, case included: "Gray" finds nothing. Choosing a fallback is left to the
    // caller.
    for (const Option& option : options())
        if (option.key == *key) return option.color;
    return std::nullopt;
}

}  // namespace CardTint

QColor themeColor(DeviceThemeColor key) {
    switch (key) {
        case DeviceThemeColor::teal: return QColor::fromRgbF(0.18f, 0.82f, 0.69f);
        case DeviceThemeColor::violet: return QColor::fromRgbF(0.55f, 0.42f, 1.0f);
        case DeviceThemeColor::blue: return QColor::fromRgbF(0.30f, 0.55f, 1.0f);
        case DeviceThemeColor::green: return QColor::fromRgbF(0.25f, 0.70f, 0.41f);
        case DeviceThemeColor::gold: return QColor::fromRgbF(0.76f, 0.66f, 0.47f);
        case DeviceThemeColor::orange: return QColor::fromRgbF(0.94f, 0.53f, 0.18f);
        case DeviceThemeColor::red: return QColor::fromRgbF(0.81f, 0.31f, 0.27f);
        case DeviceThemeColor::pink: return QColor::fromRgbF(0.85f, 0.36f, 0.62f);
        case DeviceThemeColor::cyan: return QColor::fromRgbF(0.21f, 0.75f, 0.91f);
        // Leaves the switch for the return below, which also catches any value without a case of
        // its own.
        case DeviceThemeColor::lime: break;
    }
    return QColor::fromRgbF(0.60f, 0.80f, 0.29f);
}

void applyApplicationPalette() {
    // Applied again when the accent changes; the style is set only the first time.
    if (QApplication::style()->name() != QStringLiteral("fusion"))
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    palette.setColor(QPalette::Window, Color::fwStage());
    palette.setColor(QPalette::WindowText, Color::fwPaper());
    palette.setColor(QPalette::Base, Color::fwInk2());
    palette.setColor(QPalette::AlternateBase, Color::fwWine());
    palette.setColor(QPalette::Text, Color::fwPaper());
    palette.setColor(QPalette::PlaceholderText, Color::fwMuted());
    palette.setColor(QPalette::Button, Color::fwWine());
    palette.setColor(QPalette::ButtonText, Color::fwPaper());
    palette.setColor(QPalette::ToolTipBase, Color::fwWine());
    palette.setColor(QPalette::ToolTipText, Color::fwPaper());
    // The accent's value is copied here; a later change in the settings does not alter this
    // palette.
    palette.setColor(QPalette::Highlight, Color::fwAccent());
    palette.setColor(QPalette::HighlightedText, Color::fwInk());
    palette.setColor(QPalette::Link, Color::fwAccent());
    palette.setColor(QPalette::Mid, Color::fwLine());
    palette.setColor(QPalette::Dark, Color::fwInk());
    palette.setColor(QPalette::Light, Color::fwLine());
    // Has to follow the calls above: setColor() without a group writes all groups, so it would
    // overwrite these disabled colours if it came later.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, Color::fwMuted());
    QApplication::setPalette(palette);
}

}  // namespace fw
