// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Grid/GraphGridDropIndicator.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Paints the box that marks a drop cell and fades it through the item's own opacity. A call to
// showAt moves the box at once, and a change between shown and hidden restarts fade_ from its
// current value. Each value the animation reports then sets opacity and visibility together.
constexpr double radius = 14;
constexpr double symbolSize = 14;
constexpr double spacing = 6;
constexpr int fadeMilliseconds = 150;

}  // namespace

GraphGridDropIndicator::GraphGridDropIndicator(QGraphicsItem* parent) : QGraphicsObject(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setOpacity(0);
    setVisible(false);
    fade_.setDuration(fadeMilliseconds);
    fade_.setEasingCurve(QEasingCurve::InOutQuad);
    fade_.setStartValue(0.0);
    fade_.setEndValue(0.0);
    QObject::connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        setOpacity(value.toDouble());
        // At opacity 0 the item is hidden altogether; the first value above 0 brings it back.
        setVisible(value.toDouble() > 0);
    });
}

void GraphGridDropIndicator::setCardSize(QSizeF size) {
    if (size == size_) return;
    // Must run before size_ changes, because boundingRect is built from it.
    prepareGeometryChange();
    size_ = size;
}

void GraphGridDropIndicator::showAt(std::optional<QPointF> origin) {
    // It moves from cell to cell at once; only coming and going fade.
    if (origin) setPos(*origin);
    // Without an origin the position stays as it was, so the box fades out where it last stood.
    // Moving between cells ends here, with the fade untouched.
    if (origin.has_value() == shown_) return;
    shown_ = origin.has_value();
    // Read before the new end values are set, as setting them recomputes the current value. A fade
    // reversed at 0.4 goes on from 0.4 instead of jumping to 1 or 0.
    const double now = fade_.currentValue().toDouble();
    fade_.stop();
    fade_.setStartValue(now);
    fade_.setEndValue(shown_ ? 1.0 : 0.0);
    fade_.start();
}

void GraphGridDropIndicator::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor accent = Color::fwAccent();
    QColor fill = accent;
    fill.setAlphaF(0.14f);
    // The pen is 2 wide and centred on the path, so an inset of 1 keeps the outline within
    // boundingRect.
    const QRectF box = boundingRect().adjusted(1, 1, -1, -1);
    QPen outline(accent, 2);
    outline.setDashPattern({7.0 / 2, 5.0 / 2});  // Qt measures dashes in pen widths
    painter->setPen(outline);
    painter->setBrush(fill);
    painter->drawRoundedRect(box, radius, radius);

    QFont font = FerrowaveBrand::mono(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    const QString label = uiText("HIER ABLEGEN");
    const double textWidth = QFontMetricsF(font).horizontalAdvance(label);
    const double width = symbolSize + spacing + textWidth;
    // Symbol, gap and label are centred as one group: a label 100 wide makes 14 + 6 + 100 = 120,
    // so the symbol starts 60 left of the middle.
    const QPointF start(box.center().x() - width / 2, box.center().y());
    const QRectF symbol(start.x(), start.y() - symbolSize / 2, symbolSize, symbolSize);
    Symbols::icon("arrow.down.square.fill", accent, static_cast<int>(symbolSize)).paint(painter, symbol.toRect());
    painter->setFont(font);
    painter->setPen(accent);
    painter->drawText(QRectF(symbol.right() + spacing, box.top(), textWidth + 2, box.height()),
                      Qt::AlignVCenter | Qt::AlignLeft, label);
}

}  // namespace fw
