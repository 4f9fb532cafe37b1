// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Cables/FlowBusBadgePainter.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <vector>

#include "UI/Foundation/QtText.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::FlowBusBadgePainter {
namespace {

// Lays out and paints a bus badge as one row of text pieces inside a filled, bordered box. `frame`
// measures the row and `paint` draws it, and both take their pieces, font and spacing from the
// same helpers, which is what makes the text fit the box. A change to the layout has to reach
// both. `paint` leaves its last pen, brush and font set on the painter.
constexpr double spacing = 6, padX = 8, padY = 5;

QFont badgeFont() {
    QFont font = FerrowaveBrand::mono(8.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    return font;
}

struct Piece {
    QString text;
    QColor color;
};

std::vector<Piece> pieces(const FlowBusBadge& badge) {
    const QColor signal = badge.active ? Color::fwAccent() : Color::fwMuted();
    std::vector<Piece> result;
    // A bus with fewer than two routes has no count, so its row starts with the title. The other
    // two pieces are added in every case.
    if (const auto count = badge.countText()) result.push_back({qs(*count), signal});
    result.push_back({qs(badge.titleText()), Color::fwPaper()});
    result.push_back({qs(badge.channelText()), signal});
    return result;
}

QColor borderColor(const FlowBusBadge& badge) {
    // Hot is tested before active, so a badge that is both gets the alert border while its signal
    // text stays in the accent.
    if (badge.hot) return Color::fwAlert();
    if (badge.active) return Color::withOpacity(Color::fwAccent(), 0.55);
    return Color::fwLine();
}

}  // namespace

QRectF frame(const FlowBusBadge& badge, QPointF centre) {
    const QFontMetricsF metrics(badgeFont());
    double width = 0;
    const auto row = pieces(badge);
    for (const auto& piece : row) width += metrics.horizontalAdvance(piece.text);
    // The row holds at least two pieces, so the unsigned `size() - 1` can't wrap. Three pieces add
    // 2 × 6 for the gaps and 2 × 8 for the padding, 28 on top of the text widths.
    width += spacing * static_cast<double>(row.size() - 1) + 2 * padX;
    const double height = metrics.height() + 2 * padY;
    return {centre.x() - width / 2, centre.y() - height / 2, width, height};
}

void paint(QPainter& painter, const FlowBusBadge& badge, QPointF centre) {
    const QRectF box = frame(badge, centre);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color::withOpacity(Color::fwInk2(), 0.96));
    painter.drawRect(box);
    QPen border(borderColor(badge), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its line, so insetting by half its width keeps the border within the box
    // that `frame` reports.
    painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));

    const QFont font = badgeFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    double x = box.x() + padX;
    // `drawText` with a point takes the baseline rather than the top of the text, hence the added
    // ascent.
    const double baseline = box.y() + padY + metrics.ascent();
    for (const auto& piece : pieces(badge)) {
        painter.setPen(piece.color);
        painter.drawText(QPointF(x, baseline), piece.text);
        x += metrics.horizontalAdvance(piece.text) + spacing;
    }
}

}  // namespace fw::FlowBusBadgePainter
