// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QGraphicsObject>
#include <QVariantAnimation>
#include <optional>

namespace fw {

/// Where a dragged card would land: a card-sized, accent-tinted box with a dashed outline and
/// "HIER ABLEGEN" in its middle, fading in at the cell under the drag and out when the drag ends.
/// Takes no pointer. Thread: GUI thread.
class GraphGridDropIndicator final : public QGraphicsObject {
public:
    explicit GraphGridDropIndicator(QGraphicsItem* parent = nullptr);

    /// The grid's card size.
    void setCardSize(QSizeF size);
    /// Shows the box with its top-left corner at `origin` (in the parent's coordinates), or hides it.
    void showAt(std::optional<QPointF> origin);
    /// The box is shown (or fading in).
    bool isShown() const noexcept { return shown_; }

    QRectF boundingRect() const override { return {QPointF(), size_}; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QSizeF size_;
    bool shown_ = false;
    QVariantAnimation fade_;
};

}  // namespace fw
