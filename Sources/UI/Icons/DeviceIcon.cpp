// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Icons/DeviceIcon.hpp"

#include <QPainter>
#include <cmath>

#include "UI/Icons/AppIconProvider.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Shows a model as a square tile, sized to the model and repainted when the model is replaced. The
// constructor goes through setModel(), so the first model sets the size like later ones.
// paintEvent() hands over to the static paint(), which other painters can use without a widget.
// The provider is kept by reference and must outlive the widget; without one the shared provider
// serves.
DeviceIcon::DeviceIcon(Model model, QWidget* parent, AppIconProvider* icons)
    : QWidget(parent), icons_(icons ? *icons : AppIconProvider::shared()) {
    setModel(std::move(model));
}

void DeviceIcon::setModel(Model model) {
    model_ = std::move(model);
    setFixedSize(sizeHint());
    update();
}

QSize DeviceIcon::sizeHint() const {
    // Rounded up so that a fractional tile is not cut off: 40.5 gives a 41-pixel widget, while
    // painting still uses 40.5.
    const int side = static_cast<int>(std::ceil(model_.size));
    return {side, side};
}

void DeviceIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(0, 0, model_.size, model_.size), model_, icons_);
}

void DeviceIcon::paint(QPainter& painter, const QRectF& tile, const Model& model, AppIconProvider& icons) {
    painter.fillRect(tile, model.tint);
    if (model.bundleID) {
        if (const auto icon = icons.icon(*model.bundleID)) {
            const double inset = 0.035 * tile.width();
            const QRectF area = tile.adjusted(inset, inset, -inset, -inset);
            // Keeps the smoothing hint from staying on a caller's painter.
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            icon->paint(&painter, area.toAlignedRect(), Qt::AlignCenter);
            painter.restore();
            return;
        }
    }
    // For a tile of 40 the symbol is 16.8 wide and starts 11.6 from the edge.
    const double symbol = 0.42 * tile.width();
    Symbols::paint(painter, QRectF(tile.center() - QPointF(symbol / 2, symbol / 2), QSizeF(symbol, symbol)),
                   model.sfSymbol, Color::fwPaper());
}

}  // namespace fw
