// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Meters/MeterBarPainter.hpp"

#include <QPainter>
#include <QPixmap>
#include <map>
#include <tuple>

#include "UI/Foundation/QtText.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::MeterBarPainter {
namespace {

// The label blocks, drawn once per text and size: text is the dearest thing a meter draws, and a
// meter redraws many times a second.
QPixmap labelBlock(const std::string& text, const QRectF& block, const QRectF& edge, qreal ratio) {
    using Key = std::tuple<std::string, int, int, int>;
    static std::map<Key, QPixmap> cache;
    const Key key{text, static_cast<int>(block.width() * 4), static_cast<int>(block.height() * 4),
                  static_cast<int>(ratio * 4)};
    auto& pixmap = cache[key];
    if (!pixmap.isNull()) return pixmap;
    static const QFont font = FerrowaveBrand::mono(11, QFont::Bold);
    pixmap = QPixmap((block.size() * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QRectF area(QPointF(), block.size());
    painter.fillRect(area, Color::withOpacity(Qt::black, 0.86));
    painter.fillRect(edge.translated(-block.topLeft()), Color::withOpacity(Qt::white, 0.14));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, qs(text));
    return pixmap;
}

}  // namespace

void paint(QPainter& painter, const MeterBarLayout::Bar& bar, const std::optional<std::string>& label, QPointF origin) {
    painter.save();
    painter.translate(origin);
    // Runs of one colour in one call: a meter redraws many times a second, often a hundred at once.
    painter.setPen(Qt::NoPen);
    QRect run[64];
    int count = 0;
    QColor runColor;
    const auto flush = [&] {
        if (count == 0) return;
        painter.setBrush(runColor);
        painter.drawRects(run, count);
        count = 0;
    };
    for (const MeterBarLayout::Segment& segment : bar.segments) {
        if (segment.color != runColor || count == 64) {
            flush();
            runColor = segment.color;
        }
        run[count++] = segment.rect.toRect();
    }
    flush();
    if (bar.line) painter.fillRect(*bar.line, Color::withOpacity(bar.lineColor, bar.lineOpacity));
    // The label's picture is scaled where the meter is zoomed (the graph's cards).
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (bar.labelBlock)
        painter.drawPixmap(bar.labelBlock->topLeft(), labelBlock(label.value_or(""), *bar.labelBlock, bar.labelEdge,
                                                                painter.device()->devicePixelRatioF()));
    painter.restore();
}

}  // namespace fw::MeterBarPainter
