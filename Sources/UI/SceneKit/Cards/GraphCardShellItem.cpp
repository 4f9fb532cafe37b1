// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/GraphCardShellItem.hpp"

#include <QFontMetricsF>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "UI/Controls/CardCloseButton.hpp"
#include "UI/Controls/GraphSettingsButton.hpp"
#include "UI/Controls/PowerButton.hpp"
#include "UI/Ducking/DuckIndicators.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/PatchView/SignalPathFocus.hpp"
#include "UI/SceneKit/Cards/CardDragGripItem.hpp"
#include "UI/SceneKit/Cards/DimEffect.hpp"
#include "UI/SceneKit/Cards/EmbeddedWidgetPool.hpp"
#include "UI/SceneKit/GraphQt.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

/// Runs the animation from where it is now to `target`, unless it is already headed there.
void retarget(QVariantAnimation& animation, const QVariant& target) {
    // Callers retarget on refreshes that change nothing, so an equal end value must leave a
    // running animation alone, or its easing would start over each time.
    if (animation.endValue() == target) return;
    // Read before the start value is set, since that recalculates the current value. A fade from 0
    // to 1 turned back at 0.4 thus runs from 0.4 to 0 without a jump.
    const QVariant now = animation.currentValue();
    animation.stop();
    animation.setStartValue(now);
    animation.setEndValue(target);
    animation.start();
}


const QFont& subtitleFont() {
    static const QFont font = FerrowaveBrand::appKitSans(11.5, QFont::Medium);
    return font;
}
// pillSize() measures with this font and paint() draws with it; the two must stay the same or the
// text no longer fits its pill.
const QFont& pillFont() {
    static const QFont font = FerrowaveBrand::mono(9.5, QFont::Bold);
    return font;
}
const QFont& minimalValueFont() {
    static const QFont font = FerrowaveBrand::mono(15, QFont::Bold);
    return font;
}

constexpr double subtitleSymbolSide = 11;
// Added on both sides by pillSize(), so the pill is 16 wider and 8 higher than its text.
constexpr double pillPaddingX = 8;
constexpr double pillPaddingY = 4;

QColor statusColor(bool isOn) {
    return isOn ? Color::fwRun() : Color::fwMuted();
}

// Every slot of a card may be dimmed; its effect is made with it.
DimEffect* dimEffect(QWidget* widget) {
    // Null for an empty slot, for a widget without an effect and for one whose effect is of
    // another kind.
    return widget ? dynamic_cast<DimEffect*>(widget->graphicsEffect()) : nullptr;
}

void place(QWidget* widget, const GraphRect& rect, bool visible = true) {
    if (!widget) return;
    widget->setGeometry(toQt(rect).toAlignedRect());
    widget->setVisible(visible);
}

}  // namespace

// Clips what the card's widgets draw to its notched outline.
class GraphCardShellItem::ClipItem final : public QGraphicsItem {
public:
    explicit ClipItem(GraphCardShellItem& card) : QGraphicsItem(&card), card_(card) {
        // The clip uses shape(), which reads the card's current outline, so the embedded widgets
        // are cut at the notches and round corners. The item draws nothing itself; it is there as
        // the proxy's parent.
        setFlag(ItemClipsChildrenToShape);
        setFlag(ItemHasNoContents);
    }
    QRectF boundingRect() const override { return card_.boundingRect(); }
    QPainterPath shape() const override { return card_.outline(); }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    GraphCardShellItem& card_;
};

// The border over the card's widgets; takes no pointer.
class GraphCardShellItem::ChromeItem final : public QGraphicsItem {
public:
    explicit ChromeItem(GraphCardShellItem& card) : QGraphicsItem(&card), card_(card) {
        setAcceptedMouseButtons(Qt::NoButton);
        setAcceptHoverEvents(false);
        // Above the clip item with the widgets, which stays at 0, and below the drag grip at 3.
        setZValue(2);
    }
    // Strokes are centred on the outline, so half their width falls outside the card: the selected
    // border of 2 reaches out by 1. The margin of 2 holds strokes up to 4 wide; a wider one needs
    // more here or leaves traces behind.
    QRectF boundingRect() const override { return card_.boundingRect().adjusted(-2, -2, 2, 2); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->setRenderHint(QPainter::Antialiasing);
        const bool selected = card_.model_.selected;
        const QPainterPath outline = card_.outline();
        painter->setPen(QPen(selected ? Color::fwAccent() : Color::fwLine(), selected ? 2 : 1.2));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(outline);
        // The focus border fades in as it widens.
        if (const double focus = card_.focusBorderWidth(); focus > 0) {
            QColor accent = Color::fwAccent();
            // Opacity grows in step with the width: at half of focusLineWidth the accent is half
            // opaque, and the cap keeps a wider border at 1.
            accent.setAlphaF(static_cast<float>(std::min(focus / SignalPathFocus::focusLineWidth, 1.0)));
            painter->setPen(QPen(accent, focus));
            painter->drawPath(outline);
        }
        if (!card_.duckFollowed_) return;
        // The bar is part of the meter slot and dims with it; the ring never dims.
        painter->save();
        // Keeps the bar inside the notches and round corners. The state is restored before the
        // ring, which is drawn without this clip.
        painter->setClipPath(outline);
        DuckIndicators::paintBar(*painter, toQt(card_.layout_.duckBar),
                                 card_.duckBar_.currentValue().toDouble(),
                                 card_.duckBarOpacity_.currentValue().toDouble() * card_.dimming().opacity);
        painter->restore();
        DuckIndicators::paintRing(*painter, outline, card_.duckRing_.currentValue().toDouble());
    }

private:
    GraphCardShellItem& card_;
};

// Builds the card's item tree and gives each animation its starting values. The order matters: the
// container must exist before buttons are made in it or anything is laid out, and the proxy and
// border before position changes are reported, because itemChange() repaints both.
GraphCardShellItem::GraphCardShellItem(QGraphicsItem* parent)
    : QGraphicsObject(parent),
      refresh_(*this, [this] { refresh(); }),
      hover_([this](bool inside) { setHeaderHovered(inside); }) {
    // Set directly, not through setSize(), which would lay out a container that does not exist
    // yet. The child items' bounds read this size too.
    size_ = toQt(GraphCardMetrics::cardSize(GraphCardDensity::full));
    setAcceptHoverEvents(true);
    // Sends the child items' events through sceneEventFilter(), which is how the card follows a
    // pointer that is over its widgets.
    setFiltersChildEvents(true);
    clip_ = new ClipItem(*this);
    container_ = EmbeddedWidgetPool::take();
    container_->resize(size_.toSize());
    proxy_ = new QGraphicsProxyWidget(clip_);
    // Never hidden on purpose, the pool's widget is shown as the proxy embeds it.
    proxy_->setWidget(container_);
    // Card drags are dropped on the graph behind the card, never on its widgets.
    proxy_->setAcceptDrops(false);
    chrome_ = new ChromeItem(*this);
    keepPictures();
    // A kept picture is reused after a move at whole device pixels: moved by a fraction of one, the card
    // would show its texts a pixel off from where a fresh picture puts them.
    setFlag(ItemSendsGeometryChanges);
    duckRing_.setDuration(static_cast<int>(DuckIndicators::ringFadeSeconds * 1000));
    duckRing_.setEasingCurve(QEasingCurve::OutCubic);
    // Equal ends give retarget() a valid value to compare with, so a first target of 0 starts
    // nothing.
    duckRing_.setStartValue(0.0);
    duckRing_.setEndValue(0.0);
    for (QVariantAnimation* bar : {&duckBar_, &duckBarOpacity_}) {
        bar->setDuration(static_cast<int>(DuckIndicators::barAnimationSeconds * 1000));
        bar->setStartValue(0.0);
        bar->setEndValue(0.0);
    }
    // These four change what the border item paints. focusOpacity_ is left out because it drives
    // the opacity of the whole card.
    for (QVariantAnimation* animation : {&duckRing_, &duckBar_, &duckBarOpacity_, &focusBorder_})
        QObject::connect(animation, &QVariantAnimation::valueChanged, this, [this] { chrome_->update(); });
    for (QVariantAnimation* focus : {&focusOpacity_, &focusBorder_}) {
        focus->setDuration(static_cast<int>(SignalPathFocus::fadeSeconds * 1000));
        focus->setEasingCurve(QEasingCurve::InOutQuad);
    }
    focusOpacity_.setStartValue(1.0);
    focusOpacity_.setEndValue(1.0);
    focusBorder_.setStartValue(0.0);
    focusBorder_.setEndValue(0.0);
    QObject::connect(&focusOpacity_, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& value) { setOpacity(value.toDouble()); });
    // The model is still the default one without actions, so no button is made; the layout gets
    // its first values here.
    rebuildButtons(model_);
    relayout();
}

GraphCardShellItem::~GraphCardShellItem() = default;

// Both animations share duration and curve, so opacity and border arrive together when they start
// together. Repeating the same values leaves them running undisturbed.
void GraphCardShellItem::setFocusTreatment(double opacity, double borderWidth) {
    retarget(focusOpacity_, opacity);
    retarget(focusBorder_, borderWidth);
}

double GraphCardShellItem::focusBorderWidth() const { return focusBorder_.currentValue().toDouble(); }

void GraphCardShellItem::setSize(QSizeF size) {
    if (size == size_) return;
    // Must come before size_ changes, because boundingRect() is derived from it and the scene
    // needs to know the old bounds.
    prepareGeometryChange();
    size_ = size;
    relayout();
}

// The layout does not depend on the edges, so a repaint is enough: fill, border and clip each read
// the outline anew.
void GraphCardShellItem::setConnectorEdges(CardConnectorEdges edges) {
    if (edges == edges_) return;
    edges_ = edges;
    update();
    chrome_->update();
    clip_->update();
}

void GraphCardShellItem::setDragProvider(DragProvider provider, std::function<void()> ended) {
    dragProvider_ = std::move(provider);
    dragEnded_ = std::move(ended);
    // The grip's callbacks look up the members when they run, so a new provider takes effect on
    // the existing grip. The grip is made or deleted only when a provider appears or goes away,
    // and relayout() then gives it its band or takes the band out of the layout.
    if (dragProvider_ && !grip_) {
        grip_ = new CardDragGripItem([this] { return dragProvider_ ? dragProvider_() : std::nullopt; },
                                     [this] {
                                         if (dragEnded_) dragEnded_();
                                     },
                                     this);
        grip_->setZValue(3);
        grip_->setEmphasized(headerHovered_);
    } else if (!dragProvider_ && grip_) {
        delete grip_;
        grip_ = nullptr;
    }
    relayout();
}

QRectF GraphCardShellItem::boundingRect() const {
    return {QPointF(), size_};
}

QPainterPath GraphCardShellItem::outline() const {
    return toQt(GraphCardShape::path(fromQt(boundingRect()), edges_));
}

// Hit testing follows the notched outline, so a point inside a notch is not on the card.
QPainterPath GraphCardShellItem::shape() const {
    return outline();
}

std::string GraphCardShellItem::statusText() const {
    return localized(model_.isOn ? "ACTIVE" : "OFF");
}

// Text sizes are rounded up before the padding is added: a text 40.3 wide gives 41 + 16 = 57.
GraphSize GraphCardShellItem::pillSize() const {
    const QFontMetricsF metrics(pillFont());
    return {std::ceil(metrics.horizontalAdvance(qs(statusText()))) + 2 * pillPaddingX,
            std::ceil(metrics.height()) + 2 * pillPaddingY};
}

// Takes over a new model and brings buttons, dimming, ducking and layout in line with it. The
// buttons come before the layout, which reserves room according to which of them exist, and the
// old model is kept to tell what changed.
void GraphCardShellItem::setShellModel(Model model) {
    const Model previous = std::move(model_);
    model_ = std::move(model);
    rebuildButtons(previous);
    applyDimming();
    followDucking();
    // Taken before the new layout replaces it. Repainting the old and new rects together also
    // clears the remains of a longer value.
    const QRectF previousValue = toQt(layout_.minimalValue);
    relayout();
    // A change the shell does not draw (a fader's value in the card's widgets) leaves its pictures be;
    // the minimal row's value, which the shell draws, repaints only where it stands.
    const auto drawn = [](const Model& m) {
        // The tuple refers to the model's fields without copying them, so both models must outlive
        // the comparison. A field that paint() or the border newly depends on belongs in this
        // list, or its change is not repainted.
        return std::tie(m.subtitle, m.subtitleSymbol, m.density, m.isOn, m.missing, m.selected);
    };
    if (drawn(previous) == drawn(model_)) {
        if (model_.density == GraphCardDensity::minimal && previous.minimalValue != model_.minimalValue)
            update(previousValue | toQt(layout_.minimalValue));
        return;
    }
    update();
    chrome_->update();
}

// Runs for a new model and again for each badge change. It subscribes anew only when the level
// model or key differs, and otherwise just moves the animations to the current badge. The level
// model is held by plain pointer, so it must stay alive while the card follows it.
void GraphCardShellItem::followDucking() {
    const LevelModel* levels = model_.duckKey ? model_.duckLevels : nullptr;
    if (levels != duckFollowed_ || model_.duckKey != duckKeyFollowed_) {
        duckFollowed_ = levels;
        duckKeyFollowed_ = model_.duckKey;
        duckBadges_ = {};
        if (levels)
            duckBadges_ =
                model_.duckLevels->duckBadgesChanged.connect([this](const auto&) { followDucking(); });
    }
    // The key is set whenever duckFollowed_ is not null, since levels are taken only from a model
    // that has a key.
    const auto badge =
        duckFollowed_ ? DuckIndicators::badge(duckFollowed_->duckBadges(), *duckKeyFollowed_) : std::nullopt;
    const bool lowering = DuckIndicators::isLowering(badge);
    retarget(duckRing_, lowering ? 1.0 : 0.0);
    retarget(duckBar_, DuckIndicators::barFraction(badge));
    retarget(duckBarOpacity_, lowering ? 1.0 : 0.0);
}

// Puts a widget into a slot, or empties the slot when given null. The slot is a reference to the
// member, so the dimming and layout calls at the end already see the new widget.
void GraphCardShellItem::replace(QWidget*& slot, QWidget* widget, bool dimmed) {
    if (slot == widget) return;
    if (slot) {
        // Not at once: the old widget may be the one whose click led here.
        slot->hide();
        slot->deleteLater();
    }
    slot = widget;
    if (widget) {
        // Changing the parent hides a widget, hence the show() below. The container owns it from
        // here on.
        widget->setParent(container_);
        if (dimmed && !dimEffect(widget)) widget->setGraphicsEffect(new DimEffect(widget));
        // Lets eventFilter() see the widget's layout requests, which tell that its size may have
        // changed.
        widget->installEventFilter(this);
        widget->show();
    }
    // A newly made effect does not know the card's state yet.
    applyDimming();
    relayout();
}

// Makes, keeps or retires the three buttons to fit the model. A button that still applies is
// updated in place. From full to minimal, the power button is made anew because its side is fixed
// at construction, and settings and close go away. New buttons are child widgets that start
// hidden, so a relayout() must follow to place and show them.
void GraphCardShellItem::rebuildButtons(const Model& previous) {
    const bool minimal = model_.density == GraphCardDensity::minimal;
    const bool densityChanged = previous.density != model_.density;
    // The deletion waits for the event loop because the button's own click may have led here. The
    // pointer is cleared at once, so relayout() no longer reserves room for it.
    const auto retire = [](auto*& button) {
        if (!button) return;
        button->hide();
        button->deleteLater();
        button = nullptr;
    };
    // Callbacks run from a copy of the current model's action: the action may rebuild the card.
    if (!model_.powerAction || densityChanged) retire(power_);
    if (model_.powerAction && !power_) {
        power_ = new PowerButton(
            model_.isOn,
            [this] {
                if (const auto action = model_.powerAction) action();
            },
            minimal ? GraphCardShellLayout::powerSideMinimal : GraphCardShellLayout::powerSideFull,
            container_);
    }
    if (power_) power_->setOn(model_.isOn);

    if (!model_.settingsAction || minimal) retire(settings_);
    if (model_.settingsAction && !minimal && !settings_) {
        settings_ = new GraphSettingsButton(
            [this] {
                if (const auto action = model_.settingsAction) action();
            },
            model_.settingsSelected, container_);
    }
    if (settings_) settings_->setSelected(model_.settingsSelected);

    if (!model_.removeAction || minimal) retire(close_);
    if (model_.removeAction && !minimal && !close_) {
        close_ = new CardCloseButton(
            model_.removeHelp,
            [this] {
                if (const auto action = model_.removeAction) action();
            },
            container_);
    }
    if (close_) close_->setToolTip(qs(model_.removeHelp));
}

// Hands the card's dimming to the slot widgets; the buttons are not in the list and keep their
// full look. Whether the widgets may be kept as a picture depends on the same dimming, so that is
// settled first.
void GraphCardShellItem::applyDimming() {
    const CardDimming d = dimming();
    keepPictures();
    for (QWidget* widget : {icon_, title_, module_, statusAccessory_, accessory_, content_, footer_})
        if (DimEffect* effect = dimEffect(widget)) effect->setDimming(d);
}

void GraphCardShellItem::keepPictures() {
    // The fill, texts and border change far less often than frames are drawn; each is kept as a picture
    // at the device's scale and drawn again only after an update. So are the widgets: painting them all
    // every frame was most of a frame. A dimmed card draws them through their effects instead, as widget
    // effects are misplaced inside a kept picture.
    keepPicture(*this, true);
    keepPictureOfBorderAndWidgets(true);
}

void GraphCardShellItem::keepPictureOfBorderAndWidgets(bool keep) {
    keepPicture(*chrome_, keep);
    // Turns on again by itself once the card is back to undimmed, as applyDimming() comes through
    // here for each new model.
    keepPicture(*proxy_, keep && dimming().isIdentity());
}

void GraphCardShellItem::keepPicture(QGraphicsItem& item, bool keep) {
    // Setting a cache mode, even the same, throws the picture away.
    if (const auto mode = keep ? DeviceCoordinateCache : NoCache; item.cacheMode() != mode)
        item.setCacheMode(mode);
}

// Measures the slots, lets compute() turn the sizes into rects, and places the widgets
// accordingly. It may be called freely: an unchanged layout ends without a repaint of the card's
// own drawing.
void GraphCardShellItem::relayout() {
    using namespace GraphCardShellLayout;
    const bool minimal = model_.density == GraphCardDensity::minimal;
    Input in;
    in.size = fromQt(size_);
    in.density = model_.density;
    in.meterPlacement = model_.meterPlacement;
    in.headerHeight = model_.headerHeight;
    in.hasPower = power_ != nullptr;
    in.hasSettings = settings_ != nullptr;
    in.hasRemove = close_ != nullptr;
    in.hasGrip = grip_ != nullptr;
    // Widgets of a fixed size give no size hint; their minimum is that size.
    const auto natural = [](QWidget* widget) {
        if (!widget) return GraphSize{};
        // An invalid hint is -1 × -1 and would reach the layout as a negative size.
        const QSize hint = widget->sizeHint().isValid() ? widget->sizeHint() : widget->minimumSize();
        return GraphSize{static_cast<double>(hint.width()), static_cast<double>(hint.height())};
    };
    in.module = natural(module_);
    in.accessory = natural(accessory_);
    in.statusAccessory = natural(statusAccessory_);
    in.pill = pillSize();
    in.titleHeight = natural(title_).height;
    in.subtitleHeight = std::ceil(QFontMetricsF(subtitleFont()).height());
    in.footerHeight = natural(footer_).height;
    const QFontMetricsF valueMetrics(minimalValueFont());
    in.minimalValue = {std::ceil(valueMetrics.horizontalAdvance(qs(model_.minimalValue))),
                       std::ceil(valueMetrics.height())};
    const Layout previous = std::exchange(layout_, compute(in));

    container_->resize(size_.toSize());
    place(icon_, layout_.icon);
    place(title_, layout_.title);
    // The minimal row hides these slots but keeps their widgets, so going back to full needs no
    // new ones. Icon, title and footer are shown in both densities.
    place(module_, layout_.module, !minimal);
    place(statusAccessory_, layout_.statusAccessory, !minimal);
    place(accessory_, layout_.accessory, !minimal);
    place(content_, layout_.content, !minimal);
    place(footer_, layout_.footer);
    if (power_ && layout_.power) place(power_, *layout_.power);
    if (settings_ && layout_.settings) place(settings_, *layout_.settings);
    // Passing the hover state keeps a layout during hovering from hiding the close button, or one
    // without hovering from showing it.
    if (close_ && layout_.close) place(close_, *layout_.close, headerHovered_);
    if (grip_ && layout_.grip) grip_->setBand(toQt(*layout_.grip));
    // The buttons lie over the slots (the body reaches under the button row). Raised only when out of
    // that order: a raise repaints the button, and every refresh lays the card out.
    std::vector<QObject*> buttons;
    for (QWidget* button : std::initializer_list<QWidget*>{power_, settings_, close_})
        if (button) buttons.push_back(button);
    // Qt stacks child widgets in this list's order, the last on top, so the buttons must be its
    // tail. After a new title the list may read icon, power, close, title; raising power and then
    // close gives icon, title, power, close. The size check keeps the tail from starting before
    // the list does.
    const QObjectList& stack = container_->children();
    if (stack.size() < static_cast<qsizetype>(buttons.size()) ||
        !std::equal(buttons.begin(), buttons.end(), stack.end() - static_cast<qsizetype>(buttons.size())))
        for (QObject* button : buttons) static_cast<QWidget*>(button)->raise();
    if (layout_ == previous) return;
    update();
    // The border follows the outline and the ducking bar its slot.
    chrome_->update();
}

// Draws what lies under the widgets: plate, footer, divider, and either the minimal value or the
// subtitle and status pill. It takes its rects from the last layout, and its colours go through
// the dimming except for the plate and divider.
void GraphCardShellItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->save();
    painter->setClipPath(outline());
    painter->fillRect(boundingRect(), plateColor());
    const CardDimming d = dimming();

    // Footer background and the dividers.
    painter->fillRect(toQt(layout_.footer), d.apply(Color::withOpacity(Qt::black, 0.24)));
    painter->fillRect(toQt(layout_.divider), Color::withOpacity(Qt::white, 0.1));

    if (layout_.arrangement == GraphCardShellLayout::Arrangement::minimalRow) {
        painter->setFont(minimalValueFont());
        painter->setPen(d.apply(Color::fwPaper()));
        painter->drawText(toQt(layout_.minimalValue), Qt::AlignLeft | Qt::AlignVCenter,
                          qs(model_.minimalValue));
    } else {
        // Subtitle: its symbol, then the text, cut at the end of the title block.
        const QRectF row = toQt(layout_.subtitle);
        const QRectF symbol(row.x(), row.center().y() - subtitleSymbolSide / 2, subtitleSymbolSide,
                            subtitleSymbolSide);
        Symbols::paint(*painter, symbol, model_.subtitleSymbol, d.apply(Color::fwMuted()));
        // The text starts 16 after the row's start, 11 for the symbol and 5 for the gap, so a row
        // 100 wide leaves 84. A row narrower than 16 gives a width of 0 instead of a negative one.
        const QRectF text(symbol.right() + 5, row.y(), std::max(0.0, row.right() - symbol.right() - 5),
                          row.height());
        painter->setFont(subtitleFont());
        painter->setPen(d.apply(model_.missing ? Color::fwAlert() : Color::fwMuted()));
        painter->drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(subtitleFont()).elidedText(qs(model_.subtitle), Qt::ElideRight, text.width()));
        // Status pill.
        const QRectF pill = toQt(layout_.pill).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor status = statusColor(model_.isOn);
        painter->setPen(QPen(d.apply(Color::withOpacity(status, 0.28)), 1));
        painter->setBrush(d.apply(Color::withOpacity(status, 0.14)));
        painter->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        painter->setFont(pillFont());
        painter->setPen(d.apply(status));
        painter->drawText(toQt(layout_.pill), Qt::AlignCenter, qs(statusText()));
    }
    painter->restore();
}

// Reports the ports and the card's zone in scene coordinates, so the card must already have its
// place and size.
void GraphCardShellItem::publishPorts(PortPrefs& prefs) const {
    const GraphRect zone = fromQt(sceneBoundingRect());
    const double height = size_.height();
    // A 1 × 1 point anchor 3 points outside the corner; its centre is the port.
    if (ports_.in) {
        // With x at 19 the centre is (19.5, -2.5) in the card.
        const QPointF centre = mapToScene(QPointF(ports_.x + 0.5, -3 + 0.5));
        prefs.merge(PortPrefs::port(*ports_.in, fromQt(centre), ports_.forkGap));
    }
    if (ports_.out) {
        // For a height of 220 the centre is at 222.5, as far below the card as the input is above
        // it.
        const QPointF centre = mapToScene(QPointF(ports_.x + 0.5, height - 1 + 3 + 0.5));
        prefs.merge(PortPrefs::port(*ports_.out, fromQt(centre), ports_.forkGap));
    }
    prefs.addZone(ports_.in, zone);
    prefs.addZone(ports_.out, zone);
}

// Turns pointer positions into entering and leaving the hover band. The tracker hears of a
// crossing once, however many moves arrive on the same side.
void GraphCardShellItem::pointerAt(QPointF point) {
    const bool inside = boundingRect().contains(point) && toQt(layout_.hoverBand).contains(point);
    if (inside == inBand_) return;
    inBand_ = inside;
    if (inside)
        hover_.pointerEntered();
    else
        hover_.pointerExited();
}

void GraphCardShellItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
    pointerAt(event->pos());
}

void GraphCardShellItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    pointerAt(event->pos());
}

void GraphCardShellItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    // A pointer that had already left the band was reported by pointerAt(); a second exit must not
    // follow.
    if (!inBand_) return;
    inBand_ = false;
    hover_.pointerExited();
}

// The event's own position is in the child's coordinates, so the scene position is mapped back to
// the card. Leaving a child is not followed, as the pointer may just have moved to another part of
// the card. Returning false lets the widget still get the event.
bool GraphCardShellItem::sceneEventFilter(QGraphicsItem*, QEvent* event) {
    // The pointer over the card's widgets is still over the card: follow it through them.
    if (event->type() == QEvent::GraphicsSceneHoverEnter || event->type() == QEvent::GraphicsSceneHoverMove)
        pointerAt(mapFromScene(static_cast<QGraphicsSceneHoverEvent*>(event)->scenePos()));
    return false;
}

QVariant GraphCardShellItem::itemChange(GraphicsItemChange change, const QVariant& value) {
    if (change == ItemPositionHasChanged) {
        update();
        chrome_->update();
        proxy_->update();
    }
    // A card that is hidden or taken out of its scene may get no leave event, so the hover state
    // is ended here.
    if ((change == ItemSceneHasChanged && !scene()) || (change == ItemVisibleHasChanged && !value.toBool())) {
        inBand_ = false;
        hover_.removed();
    }
    return QGraphicsObject::itemChange(change, value);
}

bool GraphCardShellItem::eventFilter(QObject* watched, QEvent* event) {
    // Several requests in one turn lead to one layout, which runs after the widgets have handled
    // them. The flag is cleared before relayout(), so a request raised by that layout is not lost.
    // With the card as context, the queued call is dropped if the card is deleted first.
    if (event->type() == QEvent::LayoutRequest && !relayoutPending_) {
        relayoutPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                relayoutPending_ = false;
                relayout();
            },
            Qt::QueuedConnection);
    }
    return QGraphicsObject::eventFilter(watched, event);
}

// Called by the hover tracker, not by the pointer events directly. It switches the close button
// and grip without a layout; relayout() reads the same flag later and so keeps the state.
void GraphCardShellItem::setHeaderHovered(bool hovered) {
    if (hovered == headerHovered_) return;
    headerHovered_ = hovered;
    if (close_ && layout_.close) close_->setVisible(hovered);
    if (grip_) grip_->setEmphasized(hovered);
}

}  // namespace fw
