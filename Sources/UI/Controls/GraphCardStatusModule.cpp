// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Controls/GraphCardStatusModule.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>
#include <tuple>

#include "UI/Controls/CardIconButton.hpp"
#include "UI/Controls/GraphIconPressStyle.hpp"
#include "UI/Controls/GraphSettingsButton.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Paints the tile's surface and three text lines itself and leaves the action column to a child
// button. setModel() is the one way in: it compares the new model with the old, then resizes,
// rebuilds the button or repaints as needed. The button's click comes back through
// currentAction(), which looks up the action in model_ at that moment. The column's place is
// worked out from width() and actionWidth by both the painting and the button placement, so these
// have to change together.
constexpr double textPadding = 9;

// The icon form of the tile's action: the symbol at 22 points, grown while hovered, pressed like the
// cards' icon buttons; its whole column takes clicks.
class StatusTileIconButton final : public CardIconButton {
public:
    StatusTileIconButton(const GraphCardStatusModule::Model& model, std::function<void()> action, QWidget* parent)
        : CardIconButton({GraphCardStatusModule::actionWidth, GraphCardStatusModule::height}, false, parent),
          symbol_(model.actionActive ? model.activeSymbol : model.inactiveSymbol),
          color_(model.actionActive ? model.activeColor : model.inactiveColor),
          press_(*this) {
        setToolTip(qs(model.actionHelp));
        // Without an action the button is disabled and unconnected, and its symbol is painted at
        // 40 % opacity.
        setEnabled(static_cast<bool>(model.onAction));
        if (model.onAction) connect(this, &QAbstractButton::clicked, this, std::move(action));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(0, 0, size_.width(), size_.height());
        press_.paint(painter, area, [&](QPainter& p) {
            // The symbol's side goes from 22 to 23.76 at full hover, and taking half of it from
            // the centre keeps it in the middle.
            const double side = 22 * (1 + 0.08 * hoverAmount());
            Symbols::paint(p, QRectF(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), symbol_,
                           isEnabled() ? color_ : Color::withOpacity(color_, 0.4));
        });
    }

private:
    std::string symbol_;
    QColor color_;
    GraphIconPressStyle press_;
};

}  // namespace

GraphCardStatusModule::GraphCardStatusModule(Model model, QWidget* parent) : QWidget(parent) {
    setModel(std::move(model));
}

void GraphCardStatusModule::setModel(Model model) {
    // What the tile draws and what its action button shows: a card refreshed for a new value keeps the
    // button and repaints only when its texts changed.
    const auto drawn = [](const Model& m) {
        // These are references into both models, so the comparison has to come before model is
        // moved into model_.
        return std::tie(m.label, m.primary, m.secondary, m.showsAction, m.fullyRounded, m.surfaceOpacity);
    };
    const auto button = [](const Model& m) {
        // Callables cannot be compared with each other, so only the presence of onAction counts.
        // The button copies its symbol, colour and help when built, which is why a change in one
        // of them needs a new button.
        return std::make_tuple(m.showsAction, usesGear(m), m.actionActive, m.activeSymbol, m.inactiveSymbol,
                               m.activeColor, m.inactiveColor, m.actionHelp, m.actionSelected,
                               static_cast<bool>(m.onAction));
    };
    // Until the first call model_ holds only default values, so comparing with it would say
    // nothing about what is on screen.
    const bool first = !shown_;
    const bool redraw = first || drawn(model_) != drawn(model);
    const bool rebuild = first || button(model_) != button(model);
    shown_ = true;
    model_ = std::move(model);
    setFixedSize(static_cast<int>(width(model_.showsAction)), static_cast<int>(height));
    if (rebuild) rebuildAction();
    if (redraw) update();
}

bool GraphCardStatusModule::usesGear(const Model& model) {
    // A gear symbol without an action takes the plain button instead, which can show itself as
    // disabled.
    return model.activeSymbol == "gearshape.fill" && static_cast<bool>(model.onAction);
}

QWidget* GraphCardStatusModule::actionButton() const { return action_; }

QFont GraphCardStatusModule::primaryFont(const std::string& text, double width) {
    QFont font = FerrowaveBrand::mono(22, QFont::Bold);
    const QString shown = qs(text);
    const double natural = QFontMetricsF(font).horizontalAdvance(shown);
    // An empty text measures 0 and keeps the full size, so the division below has a positive
    // divisor.
    if (natural <= width || natural <= 0) return font;
    const double smallest = font.pointSizeF() * 0.72;
    // From 22 points, a text 80 wide in a space of 63 gets 22 * 63 / 80 = 17.3 points; one 100
    // wide would need 13.9 and stops at the lower limit of 15.84.
    double size = std::max(smallest, font.pointSizeF() * width / natural);
    font.setPointSizeF(size);
    // Hinted advances do not shrink in exact proportion: step down until the text fits after all.
    while (size > smallest && QFontMetricsF(font).horizontalAdvance(shown) > width) {
        size = std::max(smallest, size - 0.25);
        font.setPointSizeF(size);
    }
    return font;
}

std::function<void()> GraphCardStatusModule::currentAction() {
    // Through the current model: the button outlives models that differ only in their action's captures.
    return [this] {
        // The copy keeps the callable alive while it runs, even if it calls setModel() and so
        // replaces model_.
        if (const auto action = model_.onAction) action();
    };
}

void GraphCardStatusModule::rebuildAction() {
    // Later, not now: the old button may be the one whose click led to this new model.
    if (action_) {
        // Deletion waits for the event loop, so the old button is hidden at once to keep it from
        // showing beside the new one.
        action_->hide();
        action_->deleteLater();
    }
    action_ = nullptr;
    if (!model_.showsAction) return;
    if (usesGear(model_)) {
        auto* gear = new GraphSettingsButton(currentAction(), model_.actionSelected, this);
        // The gear sits in the middle of the column's full height.
        gear->move(static_cast<int>(width(true) - actionWidth + (actionWidth - GraphSettingsButton::diameter) / 2),
                   static_cast<int>((height - GraphSettingsButton::diameter) / 2));
        action_ = gear;
    } else {
        action_ = new StatusTileIconButton(model_, currentAction(), this);
        action_->move(static_cast<int>(width(true) - actionWidth), 0);
    }
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    action_->show();
}

void GraphCardStatusModule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-unit outline inside the widget instead of half beyond its
    // edge.
    const QRectF tile = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath surface;
    const double radius = model_.fullyRounded ? tile.height() / 2 : 12;
    surface.addRoundedRect(tile, radius, radius);
    painter.fillPath(surface, Color::withOpacity(Qt::black, model_.surfaceOpacity));

    // This leaves 112 - 41 - 9 = 62 for the text beside an action column, and 72 - 9 = 63 without
    // one.
    const double textWidth = width(model_.showsAction) - (model_.showsAction ? actionWidth + 1 : 0) - textPadding;
    static const QFont labelFont = FerrowaveBrand::sans(8.5, QFont::DemiBold);
    static const QFont secondaryFont = FerrowaveBrand::mono(8.5, QFont::Medium);
    const QFont primary = primaryFont(model_.primary, textWidth);
    const QFontMetricsF labelMetrics(labelFont), primaryMetrics(primary), secondaryMetrics(secondaryFont);
    const double column = labelMetrics.height() + primaryMetrics.height() + secondaryMetrics.height();
    // The three line heights are centred as one block, so a shrunken primary font moves the
    // caption and second line closer together.
    double y = (height - column) / 2;
    const auto line = [&](const std::string& text, const QFont& font, const QColor& color, const QFontMetricsF& m) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(textPadding, y, textWidth, m.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         m.elidedText(qs(text), Qt::ElideRight, textWidth));
        // Each call moves y down for the next one, so the order of the calls below is the order of
        // the lines on the tile.
        y += m.height();
    };
    painter.save();
    painter.setClipRect(QRectF(textPadding, 0, textWidth, height));
    line(model_.label, labelFont, Color::fwMuted(), labelMetrics);
    line(model_.primary, primary, Color::fwPaper(), primaryMetrics);
    line(model_.secondary, secondaryFont, Color::fwMuted(), secondaryMetrics);
    // Lifts the text clip, which would otherwise cut off the divider and the outline.
    painter.restore();

    if (model_.showsAction)
        painter.fillRect(QRectF(width(true) - actionWidth - 1, 0, 1, height), Color::withOpacity(Qt::white, 0.1));
    painter.setPen(QPen(Color::withOpacity(Qt::white, 0.1), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(surface);
}

}  // namespace fw
