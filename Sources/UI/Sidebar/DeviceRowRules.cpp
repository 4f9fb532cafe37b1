// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Sidebar/DeviceRowRules.hpp"

#include <algorithm>

#include "App/PatchModel/DeviceThemeColor.hpp"
#include "Foundation/TextCompare.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::DeviceRowRules {

QColor patchColor(std::string_view colorKey) {
    return themeColor(deviceThemeColorFromRaw(colorKey).value_or(DeviceThemeColor::teal));
}

Border border(bool dropTarget, bool selected, bool running, bool hovering) {
    const QColor white = Color::withOpacity(Qt::white, hovering ? 0.28 : 0.14);
    if (dropTarget) return {Color::fwBlue(), 2};
    // A stopped patch's mark must still show: drawn in the line's own faint white, only 0.8 px wider, the
    // selected row of a list of stopped patches (as after an import) could not be told from the others.
    if (selected) return {running ? Color::fwAccent() : Color::withOpacity(Qt::white, hovering ? 0.75 : 0.6), 2};
    return {white, 1.2};
}

StatusPill statusPill(bool running) {
    return running ? StatusPill{"ACTIVE", Color::fwRun()} : StatusPill{"OFF", Color::fwMuted()};
}

QColor runStripColor(bool running, const QColor& patchColor) {
    return running ? patchColor : Color::withOpacity(Color::fwMuted(), 0.55);
}

QColor dimmed(const QColor& color, double saturation, double opacity) {
    QColor hsl = color.toHsl();
    const double s = std::clamp(saturation, 0.0, 1.0);
    hsl.setHslF(hsl.hslHueF(), hsl.hslSaturationF() * static_cast<float>(s), hsl.lightnessF(),
                hsl.alphaF() * static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return hsl.toRgb();
}

std::optional<std::string> committedName(std::string_view draft) {
    std::string name = trimmingWhitespace(draft);
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace fw::DeviceRowRules
