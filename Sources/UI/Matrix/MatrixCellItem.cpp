// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Matrix/MatrixCellItem.hpp"

#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <utility>

#include "UI/Foundation/QtText.hpp"
#include "UI/Matrix/MatrixGain.hpp"
#include "UI/Matrix/MatrixLayout.hpp"
#include "UI/Meters/MeterBarLayout.hpp"
#include "UI/Meters/MeterBarPainter.hpp"
#include "UI/SceneKit/Lanes/LaneNames.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

QColor alpha(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor white(double opacity) { return alpha(Qt::white, opacity); }
QColor black(double opacity) { return alpha(Qt::black, opacity); }

/// The module's sizes at a density.
struct ModuleSize {
    // dot, outline and core are the diameters of the status dot's three circles, from the outside
    // in; rowSpacing separates the parts of the header, spacing the header from the meter.
    double width, padding, spacing, headerHeight, meterHeight, dot, outline, core, rowSpacing;
};
ModuleSize moduleSize(bool minimal) {
    return minimal ? ModuleSize{172, 8, 6, 24, 22, 23, 19, 7, 5} : ModuleSize{208, 10, 8, 28, 30, 27, 23, 9, 7};
}

// Blends channel by channel, alpha included; t = 0 gives from, t = 1 gives to.
QColor mix(const QColor& from, const QColor& to, double t) {
    const auto at = [t](float a, float b) { return float(a + (b - a) * t); };
    return QColor::fromRgbF(at(from.redF(), to.redF()), at(from.greenF(), to.greenF()), at(from.blueF(), to.blueF()),
                            at(from.alphaF(), to.alphaF()));
}

/// The crosshair's looks: idle, hovered, on the hovered cell's line or column, off both.
MatrixCellItem::Look lookOf(int hoverLook) {
    // The numbers are those hoverMoved() picks: 1 the hovered cell, 2 its line or column, 3 off
    // both, anything else idle. Case 1 alone lights the socket, and case 3 alone dims the cell as
    // a whole.
    switch (hoverLook) {
    case 1: return {.fill = alpha(Color::fwAccent(), 0.10), .border = alpha(Color::fwAccent(), 0.34), .opacity = 1, .lit = 1};
    case 2: return {.fill = alpha(Color::fwAccent(), 0.045), .border = white(0.055), .opacity = 1, .lit = 0};
    case 3: return {.fill = white(0.012), .border = white(0.055), .opacity = 0.38, .lit = 0};
    default: return {.fill = white(0.025), .border = white(0.055), .opacity = 1, .lit = 0};
    }
}

}  // namespace

/// The cell's frame, painted apart from the cached rest of the cell: the crosshair's steps repaint only it.
class MatrixCellBackdropItem final : public QGraphicsItem {
public:
    explicit MatrixCellBackdropItem(QGraphicsItem* parent) : QGraphicsItem(parent) {
        setAcceptedMouseButtons(Qt::NoButton);
        // Children paint over their parent by default; without this flag the frame's fill would
        // lie on top of the socket or the module.
        setFlag(ItemStacksBehindParent);
    }

    void show(QSizeF size, const QColor& fill, const QColor& border) {
        // The scene must hear of a new size while boundingRect() still returns the old one, so
        // this comes before size_ is assigned.
        if (size != size_) prepareGeometryChange();
        size_ = size;
        fill_ = fill;
        border_ = border;
        update();
    }
    QRectF boundingRect() const override { return {QPointF(), size_}; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(border_, 1));
        painter->setBrush(fill_);
        painter->drawRoundedRect(boundingRect().adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    QSizeF size_;
    QColor fill_;
    QColor border_;
};

/// The route module's two bars and gain marker.
class MatrixMeterItem final : public QGraphicsItem {
public:
    explicit MatrixMeterItem(QGraphicsItem* parent) : QGraphicsItem(parent) { setAcceptedMouseButtons(Qt::NoButton); }

    // The rect is in the cell's coordinates, since this item stays at the cell's origin. It
    // repaints on every call; the filter for unchanged values sits in the cell's setMeter() and
    // mouseMoveEvent().
    void show(const QRectF& rect, const std::array<float, 2>& levels, bool carrying, float gain, bool muted) {
        if (rect != rect_) prepareGeometryChange();
        rect_ = rect;
        levels_ = levels;
        carrying_ = carrying;
        gain_ = gain;
        muted_ = muted;
        update();
    }
    QRectF boundingRect() const override { return rect_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        // Two bars with 3 between them: a meter 30 high gives bars of 13.5, the second starting at
        // 16.5.
        const double barHeight = (rect_.height() - 3) / 2;
        const std::array<const char*, 2> labels{"L", "R"};
        for (std::size_t i = 0; i < 2; ++i) {
            MeterBarLayout::Input input{.level = levels_[i], .on = carrying_, .label = labels[i]};
            const auto bar = MeterBarLayout::horizontal(input, QSizeF(rect_.width(), barHeight));
            MeterBarPainter::paint(*painter, bar, input.label, rect_.topLeft() + QPointF(0, double(i) * (barHeight + 3)));
        }
        painter->setPen(Qt::NoPen);
        // The small margin over 1 keeps a position that is 1 but for rounding in the accent
        // colour.
        painter->setBrush(Matrix::gainPosition(gain_) > 1.001f ? Color::fwWarn() : Color::fwAccent());
        // Multiplied into the painter's opacity, because that already carries the cell's dimming
        // from the crosshair. The bars are painted by now, so muting fades the marker alone.
        painter->setOpacity(painter->opacity() * (muted_ ? 0.35 : 1));
        painter->drawRect(QRectF(rect_.left() + Matrix::markerOffset(gain_, rect_.width()), rect_.top(), 2.5, rect_.height()));
    }

private:
    QRectF rect_;
    std::array<float, 2> levels_{0, 0};
    bool carrying_ = false;
    float gain_ = 0;
    bool muted_ = false;
};

// The host is kept by reference and is still used in the destructor, so it must outlive the cell.
// All three looks start as idle, which makes the first fade begin from what is on screen. Backdrop
// and meter are child items and are deleted with the cell.
MatrixCellItem::MatrixCellItem(MatrixCellHost& host, Matrix::Row row, Matrix::Column col, QGraphicsItem* parent)
    : QGraphicsObject(parent),
      host_(host),
      row_(std::move(row)),
      col_(std::move(col)),
      from_(lookOf(0)),
      to_(from_),
      painted_(from_),
      ease_(0.0, Matrix::cellHoverMilliseconds, [this](double) { showLook(); }),
      backdrop_(new MatrixCellBackdropItem(this)),
      meter_(new MatrixMeterItem(this)) {
    backdrop_->show(boundingRect().size(), painted_.fill, painted_.border);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    showHelp(false);
    // The cell is kept as a picture between frames; the meter on it paints apart at every tick.
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    meter_->setVisible(false);
}

// A cell deleted in the middle of a drag gets no release, so dragEnd would never come; the host
// hears of the broken gesture here instead.
MatrixCellItem::~MatrixCellItem() {
    if (dragGain_ && host_.dragCancel) host_.dragCancel();
}

// Works out this cell's look from the row and column the host has under the pointer. With row A
// and column 2 hovered, cell A2 gets look 1, A3 and B2 get look 2, and B3 gets look 3. An
// unchanged look returns early, so a running fade isn't restarted.
void MatrixCellItem::hoverMoved() {
    const bool idle = !host_.hoveredRow && !host_.hoveredCol;
    const bool crosshair = host_.hoveredRow == row_.element() || host_.hoveredCol == col_.element();
    const int look = idle ? 0 : hovered() ? 1 : crosshair ? 2 : 3;
    if (look == hoverLook_) return;
    hoverLook_ = look;
    // Taken before to_ and the ease change, since shownLook() reads both. A fade interrupted
    // halfway thus goes on from the colours on screen instead of jumping.
    from_ = shownLook();
    to_ = lookOf(look);
    ease_.set(0);
    ease_.to(1);
}

// The blend between from_ and to_ at the ease's current value: going off the crosshair, opacity
// runs from 1 to 0.38 and stands at 0.69 halfway.
MatrixCellItem::Look MatrixCellItem::shownLook() const {
    const double t = ease_.value();
    return {.fill = mix(from_.fill, to_.fill, t),
            .border = mix(from_.border, to_.border, t),
            .opacity = from_.opacity + (to_.opacity - from_.opacity) * t,
            .lit = from_.lit + (to_.lit - from_.lit) * t};
}

// Runs at the steps of the ease. The opacity set here also covers the backdrop and the meter, as
// child items inherit it, and it needs no repaint of the cached picture.
void MatrixCellItem::showLook() {
    const Look look = shownLook();
    if (look == painted_) return;
    // Only an empty socket lights up with the hover; a route module's picture stays as it is.
    const bool socket = !route_ && look.lit != painted_.lit;
    // Stored after the comparison above, which needs the old lit value. It is kept up to date
    // under a route too, so a socket that appears when the route goes has the right light at once.
    painted_ = look;
    setOpacity(look.opacity);
    backdrop_->show(boundingRect().size(), look.fill, look.border);
    if (socket) update();
}

void MatrixCellItem::showMeter() {
    meter_->setVisible(route_.has_value());
    if (!route_) return;
    const auto m = moduleSize(host_.minimal);
    const QRectF module = moduleRect();
    // The meter sits below the header: at full density 10 + 28 + 8 = 46 under the module's top and
    // 208 - 20 = 188 wide. The sums must match those in moduleRect(), or the meter leaves the
    // module.
    const QRectF rect(module.left() + m.padding, module.top() + m.padding + m.headerHeight + m.spacing,
                      module.width() - 2 * m.padding, m.meterHeight);
    meter_->show(rect, levels_, carrying_, shownGain(), route_->muted);
}

// Returns whether anything changed. An equal route leaves the cached picture alone; a new one, or
// none, repaints it and places or hides the meter.
bool MatrixCellItem::setRoute(std::optional<RouteConfig> route) {
    if (route == route_) return false;
    route_ = std::move(route);
    // The tip depends on whether there is a route, so it is set anew; without a route the cut
    // button's tip can't stay.
    showHelp(helpOverCut_ && route_);
    if (!route_ && host_.scrollRoute && !isDragging()) host_.scrollRoute.reset();
    update();
    showMeter();
    return true;
}

bool MatrixCellItem::setMeter(std::array<float, 2> levels, bool carrying) {
    if (levels == levels_ && carrying == carrying_) return false;
    // The status dot and the frame change colour only when sound starts or stops flowing.
    if (carrying != carrying_) update();
    // Stored before showMeter(), which hands these members on to the meter.
    levels_ = levels;
    carrying_ = carrying;
    showMeter();
    return true;
}

// Outline and fill of the module belong to the cached picture, so a change has to repaint it.
void MatrixCellItem::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

// Needs no repaint, as nothing the cell paints comes from its row or column. The crosshair look
// follows at the next hoverMoved().
void MatrixCellItem::setLine(Matrix::Row row, Matrix::Column col) {
    row_ = std::move(row);
    col_ = std::move(col);
}

QRectF MatrixCellItem::boundingRect() const {
    const auto size = Matrix::sizes(host_.minimal);
    return {0, 0, size.cardWidth, size.cardHeight};
}

// Centred in the cell, with a height summed from the parts: 20 + 28 + 8 + 30 = 86 at full density,
// 16 + 24 + 6 + 22 = 68 when minimal. Painting, the meter and the hover test share this rect.
QRectF MatrixCellItem::moduleRect() const {
    const auto m = moduleSize(host_.minimal);
    const double height = 2 * m.padding + m.headerHeight + m.spacing + m.meterHeight;
    const QRectF cell = boundingRect();
    return {cell.center().x() - m.width / 2, cell.center().y() - height / 2, m.width, height};
}

// A 24 square at the right end of the header, inside the padding and centred in height: 2 below
// the header's top at full density, flush with it when minimal. Painting and hit tests both use
// it, so the button reacts where it is drawn.
QRectF MatrixCellItem::cutRect() const {
    const auto m = moduleSize(host_.minimal);
    const QRectF module = moduleRect();
    return {module.right() - m.padding - 24, module.top() + m.padding + (m.headerHeight - 24) / 2, 24, 24};
}

bool MatrixCellItem::hovered() const {
    return host_.hoveredRow == row_.element() && host_.hoveredCol == col_.element();
}

void MatrixCellItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    // The socket gets the light of the current fade step, not the one the fade is heading for.
    if (route_)
        paintModule(*painter);
    else
        paintSocket(*painter, painted_.lit);
}

void MatrixCellItem::paintSocket(QPainter& painter, double lit) const {
    const QPointF c = boundingRect().center();
    const QRectF circle(c.x() - 8.5, c.y() - 8.5, 17, 17);
    painter.setPen(Qt::NoPen);
    painter.setBrush(black(0.62));
    painter.drawEllipse(circle);
    painter.setBrush(Qt::NoBrush);
    // The outline goes from 1 to 1.8 wide as it turns from white to accent; the plus below goes
    // from 0.35 to full opacity. Half lit, that is 1.4 and 0.675.
    painter.setPen(QPen(mix(white(0.28), Color::fwAccent(), lit), 1 + 0.8 * lit));
    painter.drawEllipse(circle);
    painter.save();
    painter.setOpacity(painter.opacity() * (0.35 + 0.65 * lit));
    Symbols::paint(painter, QRectF(c.x() - 4, c.y() - 4, 8, 8), "plus", Color::fwAccent());
    painter.restore();
}

void MatrixCellItem::paintModule(QPainter& painter) const {
    const auto m = moduleSize(host_.minimal);
    const RouteConfig& route = *route_;
    const QColor color = carrying_ ? Color::fwRun() : Color::fwAccent();
    const QRectF module = moduleRect();

    painter.setBrush(selected_ ? alpha(color, 0.13) : black(0.3));
    // Selection wins over sound: a selected module has a full 1.6 outline whether or not it
    // carries, and otherwise the outline is stronger while sound flows (0.72 against 0.42).
    painter.setPen(QPen(alpha(color, selected_ ? 1 : carrying_ ? 0.72 : 0.42), selected_ ? 1.6 : 1));
    painter.drawRoundedRect(module.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);

    // Header: status dot, readout, channel badge, cut button.
    const double top = module.top() + m.padding;
    const double midY = top + m.headerHeight / 2;
    double x = module.left() + m.padding;
    // Three circles around one centre: a dark disc, a ring and a filled core, 27, 23 and 9 across
    // at full density.
    const QPointF dot(x + m.dot / 2, midY);
    painter.setPen(Qt::NoPen);
    painter.setBrush(black(0.78));
    painter.drawEllipse(dot, m.dot / 2, m.dot / 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(alpha(color, 0.95), 2));
    painter.drawEllipse(dot, m.outline / 2, m.outline / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(dot, m.core / 2, m.core / 2);
    x += m.dot + m.rowSpacing;

    const QFont percentFont = FerrowaveBrand::mono(host_.minimal ? 12 : 15, QFont::Bold);
    painter.setFont(percentFont);
    painter.setPen(Color::fwPaper());
    // At full density the lower 10 of the header are left for the decibels, so the percentage gets
    // 18 of 28; the minimal module shows no decibels and gives it the full 24.
    const double percentHeight = host_.minimal ? m.headerHeight : m.headerHeight - 10;
    painter.drawText(QRectF(x, top, 90, percentHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     qs(Matrix::percentText(shownGain())));
    if (!host_.minimal) {
        painter.setFont(FerrowaveBrand::mono(8, QFont::Medium));
        painter.setPen(Color::fwMuted());
        painter.drawText(QRectF(x, top + percentHeight, 90, 10), Qt::AlignLeft | Qt::AlignVCenter,
                         qs(Matrix::decibelText(shownGain())));
    }

    const QRectF cut = cutRect();
    const QFont badgeFont = FerrowaveBrand::mono(8, QFont::Bold);
    const QString badge = qs(Matrix::channelBadge(route.fromChannel));
    const double badgeWidth = QFontMetricsF(badgeFont).horizontalAdvance(badge) + 12;
    // Placed from the cut button leftwards with 6 of padding on either side of the text, so a
    // longer badge grows towards the readout and never under the button.
    const QRectF badgeRect(cut.left() - m.rowSpacing - badgeWidth, midY - 7, badgeWidth, 14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(black(0.34));
    painter.drawRoundedRect(badgeRect, 7, 7);
    painter.setFont(badgeFont);
    // A route that takes a single channel stands out in the warning colour.
    painter.setPen(route.fromChannel == RouteConfig::both ? Color::fwMuted() : Color::fwWarn());
    painter.drawText(badgeRect, Qt::AlignCenter, badge);

    painter.setBrush(alpha(Color::fwAlert(), 0.1));
    painter.setPen(QPen(alpha(Color::fwAlert(), 0.42), 1));
    painter.drawEllipse(cut.adjusted(0.5, 0.5, -0.5, -0.5));
    Symbols::paint(painter, QRectF(cut.center().x() - 4, cut.center().y() - 4, 8, 8), "xmark", Color::fwAlert());

}

// Empty for a socket. A chain is named by its own name, a source or sink by its display name or,
// lacking one, its uid.
std::string MatrixCellItem::accessibleLabel() const {
    if (!route_) return {};
    const std::string row = row_.kind == Matrix::Row::Kind::chain
                                ? row_.chain.name
                                : row_.source.displayName.value_or(row_.source.uid);
    const std::string column = col_.kind == Matrix::Column::Kind::pair
                                   ? LaneNames::displayName(std::string(), col_.pair)
                                   : col_.sink.displayName.value_or(col_.sink.uid);
    return Matrix::moduleLabel(row, column);
}

std::string MatrixCellItem::accessibleValue() const {
    return route_ ? Matrix::moduleValue(shownGain(), route_->fromChannel) : std::string();
}

std::string MatrixCellItem::cutLabel() {
    return localized("Verbindung trennen");
}

// Remembers which tip is up, so trackModuleHover() sets a new one just when the pointer crosses
// the button's edge.
void MatrixCellItem::showHelp(bool overCut) {
    helpOverCut_ = overCut;
    if (overCut) return setToolTip(qs(cutLabel()));
    setToolTip(uiText(route_ ? "Route aktiv — Klick öffnet Details · Ziehen/Mausrad = Lautstärke · Alt = Kanäle"
                             : "Klick verbindet"));
}

void MatrixCellItem::trackModuleHover(QPointF pos) {
    if (const bool overCut = route_ && cutRect().contains(pos); overCut != helpOverCut_) showHelp(overCut);
    // Over the module, the cell claims the host's scroll target for its route. Off it, the claim
    // is dropped if it is still this route's, so one made by another cell survives.
    const bool over = route_ && moduleRect().contains(pos);
    if (over)
        host_.scrollRoute = route_->id;
    else if (route_ && host_.scrollRoute == route_->id)
        host_.scrollRoute.reset();
}

// Row and column are both set before hoverChanged runs, so whoever reads the host then sees a
// complete crosshair. The module is tested right here, as the pointer may rest without a further
// move.
void MatrixCellItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
    host_.hoveredRow = row_.element();
    host_.hoveredCol = col_.element();
    trackModuleHover(event->pos());
    if (host_.hoverChanged) host_.hoverChanged();
}

void MatrixCellItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event) { trackModuleHover(event->pos()); }

void MatrixCellItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    if (helpOverCut_) showHelp(false);
    if (route_ && host_.scrollRoute == route_->id) host_.scrollRoute.reset();
    // A neighbour entered first keeps the crosshair it set.
    if (hovered()) {
        // Both are emptied before hoverChanged, so cells asked then find the idle state.
        host_.hoveredRow.reset();
        host_.hoveredCol.reset();
        if (host_.hoverChanged) host_.hoverChanged();
    }
}

// Just notes where the press fell; whether it becomes a drag, a cut or a click is settled in the
// move and release handlers.
void MatrixCellItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    pressAt_ = event->pos();
    pressOnCut_ = route_ && cutRect().contains(event->pos());
    event->accept();
}

void MatrixCellItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!pressAt_ || pressOnCut_ || !route_) return;
    const QPointF delta = event->pos() - *pressAt_;
    // The threshold counts until the drag has begun; after that, coming back close to the press
    // point still changes the gain.
    if (!dragBase_ && std::hypot(delta.x(), delta.y()) < Matrix::dragThreshold) return;
    // The starting position is fixed once, and each move applies its whole distance from the press
    // point to it, so rounding doesn't add up over a long drag.
    if (!dragBase_) dragBase_ = Matrix::gainPosition(route_->gain);
    const float gain = Matrix::dragGain(*dragBase_, delta.y());
    if (gain == dragGain_) return;
    // Played through the preview and shown here only: the store takes the gesture once, at its end.
    dragGain_ = gain;
    if (host_.dragGain) host_.dragGain(route_->id, gain);
    update();
    showMeter();
}

void MatrixCellItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    const bool wasDrag = dragBase_.has_value();
    // A cut takes both the press and the release on the button.
    const bool onCut = pressOnCut_ && cutRect().contains(event->pos());
    // Emptied before dragEnd runs, so a finished gesture can no longer trigger the destructor's
    // dragCancel.
    const auto dragged = std::exchange(dragGain_, std::nullopt);
    pressAt_.reset();
    pressOnCut_ = false;
    dragBase_.reset();
    if (dragged && route_) {
        if (host_.dragEnd) host_.dragEnd(route_->id, *dragged);
        update();
        showMeter();
    }
    // A drag never ends as a click, even when the pointer returns to where it started; wasDrag was
    // read before the reset for this.
    if (wasDrag || event->button() != Qt::LeftButton) return;
    if (onCut) {
        if (host_.cut && route_) host_.cut(*route_);
        return;
    }
    // Alt counts as it is held at the release, not at the press.
    if (host_.click) host_.click(row_, col_, event->modifiers().testFlag(Qt::AltModifier));
}

void MatrixCellItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    if (host_.menu) host_.menu(row_, col_, event->screenPos());
    event->accept();
}

}  // namespace fw
