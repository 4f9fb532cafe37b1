// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <QVariantAnimation>
#include <string>

#include "UI/Graph/Grid/AddCardHover.hpp"
#include "UI/SceneKit/VisiblePartPicture.hpp"
#include "UI/SceneKit/Cards/GraphHoverTracker.hpp"

class QGraphicsProxyWidget;

namespace fw {

/// A free slot of a stage as a card-sized place to add a card: nothing shows until the pointer rests on
/// it; then a dashed plate with the stage's add menu (the given widget, at 1.4 times its size) and the
/// caption of what it adds fades in (0.14 s), and fades out 0.09 s after the pointer left. The stage's
/// first add card beckons: its plate stays half shown, so that an empty stage still shows where to add.
/// The plate's dashed outline costs a path of some hundred dashes: it is kept as a picture, drawn once per
/// zoom, size and accent, and copied at the plate's opacity while it fades and whenever the cards around
/// it repaint.
/// Thread: GUI thread.
class GraphAddCard final : public QGraphicsObject {
public:
    /// Takes `menu` over; `hover` is the graph's combined hover state.
    GraphAddCard(QWidget* menu, std::string title, AddCardHover& hover, QGraphicsItem* parent = nullptr);
    ~GraphAddCard() override;

    /// Takes the card size of the density set now (the host calls it when the setting changes).
    void updateSize();
    /// Shows the plate half while the pointer is elsewhere (the stage's first add card).
    void setBeckoning(bool beckoning);
    bool isBeckoning() const noexcept { return beckoning_; }

    bool isHovered() const noexcept { return hovered_; }
    /// The host moved the card to another slot: a pointer resting on it is taken as gone, as from a
    /// card made there; the next move of the pointer finds it again.
    void movedToAnotherSlot();
    /// The plate's opacity now.
    double plateOpacity() const { return plate_.currentValue().toDouble(); }
    /// Where its add menu's "+" stands, in scene coordinates; empty without a menu.
    QRectF menuSceneRect() const;
    /// "Quelle hinzufügen" for the title "Quelle".
    std::string accessibleLabel() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void setHovered(bool hovered);
    void fadeTo(double opacity);
    QRectF captionRect() const;
    void placeMenu();

    std::string title_;
    /// The caption, its width on one line and its line spacing, measured once: shaping it anew cost every
    /// paint.
    QString caption_;
    double captionAdvance_;
    double captionLineSpacing_;
    AddCardHover& hover_;
    QSizeF size_;
    bool hovered_ = false;
    bool beckoning_ = false;
    GraphHoverTracker tracker_;
    QVariantAnimation plate_;
    /// The proxy of the widget that holds the add menu, and the menu's button in it.
    QGraphicsProxyWidget* menu_ = nullptr;
    QWidget* menuButton_ = nullptr;
    /// Where the caption stood when the picture was drawn.
    QRectF captionPlace_;
    std::uint64_t plateRevision_ = 0;
    QColor plateOutline_;
    VisiblePartPicture picture_;
};

}  // namespace fw
