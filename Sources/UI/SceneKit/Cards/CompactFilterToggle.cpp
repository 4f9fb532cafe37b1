// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/CompactFilterToggle.hpp"

#include <QPainter>

#include "UI/Foundation/QtText.hpp"
#include "UI/SceneKit/Cards/ChainCard.hpp"
#include "UI/Symbols/Symbols.hpp"

namespace fw {

// Draws one effect of a chain as a disc with a symbol and passes clicks on. The constructor and
// later changes both go through setSlot, which stores the slot, colour and action and renews the
// texts. paintEvent keeps no look of its own but derives it from the stored slot and colour each
// time, so a change needs only setSlot.
CompactFilterToggle::CompactFilterToggle(PatchSnapshot::Slot slot, QColor color, std::function<void()> action,
                                         QWidget* parent)
    : CardIconButton({side, side}, true, parent) {
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: toggling redraws the card, and may replace this toggle.
        const auto action = action_;
        if (action) action();
    });
    setSlot(std::move(slot), color, std::move(action));
}

void CompactFilterToggle::setSlot(PatchSnapshot::Slot slot, QColor color, std::function<void()> action) {
    slot_ = std::move(slot);
    color_ = color;
    action_ = std::move(action);
    // Derived from the members just stored, so the assignments must come first; the help is that
    // of the unhovered look.
    const auto look = ChainCard::toggleLook(slot_, color_, false);
    setToolTip(qs(look.help));
    setAccessibleName(qs(localizedFormat("%1$s, %2$s", ChainCard::slotName(slot_),
                                         localized(slot_.enabled ? "aktiv" : "aus"))));
    update();
}

void CompactFilterToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto look = ChainCard::toggleLook(slot_, color_, isHovered());
    // The hover's growth (to 1.04) eases in and out with the hover.
    const double grow = 1 + (ChainCard::toggleLook(slot_, color_, true).scale - 1) * hoverAmount();
    const QPointF centre(side / 2, side / 2);
    painter.translate(centre);
    painter.scale(grow, grow);
    painter.translate(-centre);
    // The 1.8 wide pen straddles the outline, so an inset of half of it puts the ring's outer edge
    // at exactly 0 and 30 before any growth.
    const QRectF disc(0.9, 0.9, side - 1.8, side - 1.8);
    painter.setPen(QPen(look.ring, 1.8));
    painter.setBrush(look.fill);
    painter.drawEllipse(disc);
    // Hides the class's side from here on: the symbol is 13 wide and spans 8.5 to 21.5 around the
    // centre at 15.
    const double side = 13;
    Symbols::paint(painter, QRectF(centre - QPointF(side / 2, side / 2), QSizeF(side, side)),
                   ChainCard::slotSymbol(slot_), look.symbol);
}

}  // namespace fw
