// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPainterPath>
#include <QRectF>
#include <optional>
#include <string>

#include "App/PatchModel/DuckBadge.hpp"
#include "App/PatchModel/LevelModel.hpp"

class QPainter;

/// How a ducked element shows that a microphone's rule lowers it: the pill with the reduction and the
/// microphone's name (or the idle symbol while a rule only targets it), the accent ring around its
/// card and the reduction bar along the card's top. Each reads one badge of the patch's level model by
/// key: a source uid, "sink:" + an output uid, or "__patch__" for the whole patch.
/// Thread: main queue.
namespace fw::DuckIndicators {

inline constexpr const char* patchKey = "__patch__";
/// The key of an output's badge.
std::string sinkKey(const std::string& uid);

/// The badge under `key`; none when no rule targets the element.
std::optional<DuckBadge> badge(const LevelModel::Badges& badges, const std::string& key);

enum class PillKind { hidden, reduction, idle };
PillKind pillKind(const std::optional<DuckBadge>& badge);
/// "⇣ −12 dB · Mikro": the magnitude between the typographic minus and " dB · ".
std::string pillText(const DuckBadge& badge);
/// "Wird gerade von <name> abgesenkt" while lowering, "Wird abgesenkt, wenn <name> spricht" while idle.
std::string pillTooltip(const DuckBadge& badge);

/// The ring and the bar show while the badge lowers (its decibels below 0).
bool isLowering(const std::optional<DuckBadge>& badge);
/// The bar's share of the card's width: the reduction over 30 dB, 0…1.
double barFraction(const std::optional<DuckBadge>& badge);
inline constexpr double ringFadeSeconds = 0.15;
inline constexpr double barAnimationSeconds = 0.1;

/// The pill: its size in the brand's mono font, and its painting into `rect`.
QSizeF pillSize(const DuckBadge& badge);
void paintPill(QPainter& painter, const QRectF& rect, const DuckBadge& badge);
/// The idle symbol's size and painting.
inline constexpr double idleSymbolSize = 9;
void paintIdle(QPainter& painter, const QRectF& rect);
/// The ring: `outline` stroked 2 points wide in the accent at `opacity`.
void paintRing(QPainter& painter, const QPainterPath& outline, double opacity);
/// The bar in `lane` (3 points high, as wide as offered): anchored right, `fraction` of the width.
void paintBar(QPainter& painter, const QRectF& lane, double fraction, double opacity);

}  // namespace fw::DuckIndicators
