// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Ducking/DuckIndicators.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <fmt/printf.h>

#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::DuckIndicators {
namespace {

// The format's "%@" takes the microphone's name.
std::string withName(std::string_view germanFormat, const std::string& name) {
    std::string text = localized(germanFormat);
    // Only the first placeholder is replaced; a text without one is returned unchanged.
    if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, name);
    return text;
}

// Measuring and painting both take the font from here, so the text fits the size that pillSize()
// reports.
QFont pillFont() { return FerrowaveBrand::mono(8, QFont::Bold); }

constexpr double padX = 6;
constexpr double padY = 2;

}  // namespace

std::string sinkKey(const std::string& uid) { return "sink:" + uid; }

std::optional<DuckBadge> badge(const LevelModel::Badges& badges, const std::string& key) {
    const auto found = badges.find(key);
    if (found == badges.end()) return std::nullopt;
    return found->second;
}

// A badge at exactly 0 dB counts as idle: the rule exists but lowers nothing at the moment. A
// badge at -12 gives reduction, and no badge gives hidden.
PillKind pillKind(const std::optional<DuckBadge>& badge) {
    if (!badge) return PillKind::hidden;
    return badge->db < 0 ? PillKind::reduction : PillKind::idle;
}

// Meant for a badge below 0 dB, the case in which DuckBadgePill measures and paints the pill: -12
// becomes the magnitude 12, and the format supplies the minus sign.
std::string pillText(const DuckBadge& badge) {
    // The sign is the literal's typographic minus, never the number's own.
    const long long magnitude = -static_cast<long long>(badge.db);
    return localizedFormat("⇣ −%lld dB · ", magnitude) + badge.controlName;
}

std::string pillTooltip(const DuckBadge& badge) {
    return badge.db < 0 ? withName("Wird gerade von %@ abgesenkt", badge.controlName)
                        : withName("Wird abgesenkt, wenn %@ spricht", badge.controlName);
}

bool isLowering(const std::optional<DuckBadge>& badge) { return badge && badge->db < 0; }

double barFraction(const std::optional<DuckBadge>& badge) {
    const double reduction = badge ? -static_cast<double>(badge->db) : 0;
    // A badge at -12 fills 12 / 30 = 0.4 of the width; -30 and anything lower fill all of it. No
    // badge, or one at 0 or above, gives 0.
    return std::clamp(reduction, 0.0, 30.0) / 30.0;
}

QSizeF pillSize(const DuckBadge& badge) {
    const QFontMetricsF metrics(pillFont());
    // Rounded up so that the text is not cut off: an advance of 61.3 plus 12 of padding becomes
    // 74.
    return {std::ceil(metrics.horizontalAdvance(qs(pillText(badge))) + 2 * padX), std::ceil(metrics.height() + 2 * padY)};
}

void paintPill(QPainter& painter, const QRectF& rect, const DuckBadge& badge) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is 1 wide and centred on its path, so half of it would fall outside the
    // rectangle without this inset.
    const QRectF capsule = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = capsule.height() / 2;
    painter.setPen(QPen(Color::withOpacity(Color::fwAccent(), 0.4), 1));
    painter.setBrush(Color::withOpacity(Color::fwAccent(), 0.14));
    painter.drawRoundedRect(capsule, radius, radius);
    painter.setFont(pillFont());
    painter.setPen(Color::fwAccent());
    painter.drawText(rect, Qt::AlignCenter, qs(pillText(badge)));
    painter.restore();
}

void paintIdle(QPainter& painter, const QRectF& rect) {
    Symbols::paint(painter, rect, "arrow.down.to.line", Color::fwMuted());
}

void paintRing(QPainter& painter, const QPainterPath& outline, double opacity) {
    if (opacity <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied so that a fade already set on the painter still counts: 0.5 there and 0.4 here
    // draw at 0.2. restore() then brings the caller's value back.
    painter.setOpacity(painter.opacity() * opacity);
    painter.strokePath(outline, QPen(Color::fwAccent(), 2));
    painter.restore();
}

void paintBar(QPainter& painter, const QRectF& lane, double fraction, double opacity) {
    // In a lane 200 wide, a fraction of 0.4 gives a bar of 80. Clamping keeps the bar inside the
    // lane for fractions outside 0 to 1.
    const double width = lane.width() * std::clamp(fraction, 0.0, 1.0);
    if (opacity <= 0 || width <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color::fwAccent());
    // Measured from the right edge, so the bar grows leftwards; its height stays 3 whatever the
    // lane's height.
    const QRectF bar(lane.right() - width, lane.top(), width, 3);
    painter.drawRoundedRect(bar, 1.5, 1.5);
    painter.restore();
}

}  // namespace fw::DuckIndicators
