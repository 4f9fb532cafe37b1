// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/CardIconTile.hpp"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "UI/Icons/AppIconProvider.hpp"
#include "UI/Icons/DeviceIcon.hpp"
#include "UI/SceneKit/Cards/CardDimming.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Paints a card's icon tile from a stored model and builds its context menu from the handlers in
// that model. Program tiles are drawn through the icon provider, others as a plain symbol. The
// provider is held by reference, so one passed in must outlive the tile. A new model replaces the
// old one whole, and the menu is built anew for each opening, so it shows the latest choices.
CardIconTile::CardIconTile(Model model, double side, QWidget* parent, AppIconProvider* icons)
    : QWidget(parent), icons_(icons ? *icons : AppIconProvider::shared()) {
    setFixedSize(static_cast<int>(side), static_cast<int>(side));
    setModel(std::move(model));
}

void CardIconTile::setModel(Model model) {
    // Only what paintEvent() reads is compared. Changed keys and handlers need no repaint, as
    // makeMenu() reads them when the menu opens.
    const bool same = model.tile == model_.tile && model.cornerRadius == model_.cornerRadius;
    model_ = std::move(model);
    if (!same) update();
}

std::unique_ptr<QMenu> CardIconTile::makeMenu() const {
    auto menu = std::make_unique<QMenu>();
    if (model_.onTintChange) addTintMenuItems(*menu, model_.tintKey, model_.onTintChange);
    if (model_.onIconChange) addIconMenuItems(*menu, model_.customSymbol, model_.onIconChange);
    return menu;
}

void CardIconTile::contextMenuEvent(QContextMenuEvent* event) {
    // Accepted even when no menu follows, so the event does not travel on to the parent widget.
    event->accept();
    QMenu* menu = makeMenu().release();
    if (menu->isEmpty()) {
        // A menu that is never shown never closes, so delete-on-close would not free it.
        delete menu;
        return;
    }
    // Its own window, deleted when closed: a choice rebuilds the card.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CardIconTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, width(), height());
    QPainterPath shape;
    // The inset of half a point keeps the outline, 1 wide and centred on this path, within the
    // widget: its left side covers 0 to 1.
    shape.addRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), model_.cornerRadius, model_.cornerRadius);
    painter.save();
    painter.setClipPath(shape);
    const CardTile& t = model_.tile;
    painter.fillRect(tile, t.fill);
    if (t.kind == CardTile::Kind::program) {
        // Set after the fill, so a greyed program fades over a background that keeps its full
        // strength.
        painter.setOpacity(t.greyed ? 0.6 : 1.0);
        if (t.greyed) {
            // Grey the program's picture: draw it apart, then without colour.
            QImage picture(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
            // The picture is allocated in device pixels, 88 by 88 for a tile of 44 at ratio 2.
            // With the ratio set, the painter below can use the same logical coordinates as the
            // widget.
            picture.setDevicePixelRatio(devicePixelRatioF());
            picture.fill(Qt::transparent);
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            DeviceIcon::paint(p, tile, {t.bundleID, t.symbol, t.programTint, tile.width()}, icons_);
            p.end();
            // Saturation 0 removes the colour and opacity 1 leaves alpha alone; the fading comes
            // from the painter's 0.6 and would otherwise apply twice.
            CardDimming{0, 1}.apply(picture);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(tile, picture);
        } else {
            DeviceIcon::paint(painter, tile, {t.bundleID, t.symbol, t.programTint, tile.width()}, icons_);
        }
    } else {
        const double side = t.symbolSide(tile.width());
        Symbols::paint(painter, QRectF(tile.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                       t.symbol, t.symbolColor);
    }
    // Drops the clip and the opacity, so the outline is drawn whole and at its own strength.
    painter.restore();
    painter.setPen(QPen(Color::withOpacity(Qt::white, 0.16), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

}  // namespace fw
