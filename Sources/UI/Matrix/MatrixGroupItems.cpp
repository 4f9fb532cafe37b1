// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Matrix/MatrixGroupItems.hpp"

#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <utility>

#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Matrix/MatrixInk.hpp"
#include "UI/Matrix/MatrixLayout.hpp"
#include "UI/SceneKit/Cards/GainText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

using Color::withOpacity;

using MatrixInk::spaced;
using MatrixInk::white;

// Draws the matrix's group controls and turns mouse gestures on them into callbacks.
// MatrixGroupControlItem holds the gesture logic shared by the group bar and the output group's
// card, which supply their own geometry and painting. A press on the slider starts a drag held in
// dragGain_, moves preview it and the release commits it once; a press elsewhere ends in
// clicked(). The gestures don't change group_: a new state comes in through the setters, which
// skip repainting when nothing they compare differs.
QString elided(const QPainter& painter, const QString& text, double width) {
    return painter.fontMetrics().elidedText(text, Qt::ElideRight, int(width));
}

}  // namespace

// The track maps linearly to gains 0 to 2, without the taper of the route gestures: on a track 110
// points wide, 55 points from the left is gain 1. Points beyond the ends clamp, and a track
// without width gives 0 instead of dividing by zero.
float MatrixGainSlider::gainAt(double x) const {
    if (!(rect.width() > 0)) return 0;
    return float(std::clamp((x - rect.left()) / rect.width(), 0.0, 1.0) * 2);
}

// The reverse of gainAt(): gain 1 puts the knob in the middle, and gains above 2 leave it at the
// right end.
double MatrixGainSlider::knobX(float gain) const { return rect.left() + std::clamp(double(gain) / 2, 0.0, 1.0) * rect.width(); }

// The caller turns antialiasing on. The pen and brush are left changed, so callers set their own
// before they draw on.
void MatrixGainSlider::paint(QPainter& painter, float gain, const QColor& tint) const {
    const double y = rect.center().y();
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(0.14));
    painter.drawRoundedRect(QRectF(rect.left(), y - 2, rect.width(), 4), 2, 2);
    const double knob = knobX(gain);
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(rect.left(), y - 2, knob - rect.left(), 4), 2, 2);
    painter.setBrush(Color::fwPaper());
    // The radius of 7 lets the knob reach 7 points past the track at gain 0 and 2, so the layouts
    // leave room at both ends.
    painter.drawEllipse(QPointF(knob, y), 7, 7);
}

MatrixGroupMarkItem::MatrixGroupMarkItem(Matrix::MarkRect rect, QColor color, QGraphicsItem* parent)
    : QGraphicsItem(parent), rect_(rect), color_(std::move(color)) {
    // Takes no buttons, so presses go on to the items beneath the mark.
    setAcceptedMouseButtons(Qt::NoButton);
}

void MatrixGroupMarkItem::setMark(Matrix::MarkRect rect, QColor color) {
    if (rect == rect_ && color == color_) return;
    // Has to run before rect_ changes: boundingRect() is computed from rect_, and the scene must
    // still find the old area to clear it.
    prepareGeometryChange();
    rect_ = rect;
    color_ = std::move(color);
    update();
}

QRectF MatrixGroupMarkItem::boundingRect() const { return {rect_.x, rect_.y, rect_.width, rect_.height}; }

void MatrixGroupMarkItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    // Clockwise from the top-left corner, each corner with its own radius.
    const QRectF r = boundingRect();
    const auto& m = rect_;
    QPainterPath path;
    path.moveTo(r.left(), r.top() + m.topLeft);
    // Qt counts arc angles counterclockwise from three o'clock, so starting at 180 and sweeping
    // -90 runs from the left edge up to the top edge. A radius of 0 adds no arc and leaves the
    // corner square.
    path.arcTo(r.left(), r.top(), 2 * m.topLeft, 2 * m.topLeft, 180, -90);
    path.lineTo(r.right() - m.topRight, r.top());
    path.arcTo(r.right() - 2 * m.topRight, r.top(), 2 * m.topRight, 2 * m.topRight, 90, -90);
    path.lineTo(r.right(), r.bottom() - m.bottomRight);
    path.arcTo(r.right() - 2 * m.bottomRight, r.bottom() - 2 * m.bottomRight, 2 * m.bottomRight, 2 * m.bottomRight, 0, -90);
    path.lineTo(r.left() + m.bottomLeft, r.bottom());
    path.arcTo(r.left(), r.bottom() - 2 * m.bottomLeft, 2 * m.bottomLeft, 2 * m.bottomLeft, 270, -90);
    path.closeSubpath();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color_);
    painter->drawPath(path);
}

MatrixGroupControlItem::MatrixGroupControlItem(LinkGroup group, QColor tint, MatrixGroupActions actions,
                                               QGraphicsItem* parent)
    : QGraphicsObject(parent), group_(std::move(group)), tint_(tint), actions_(std::move(actions)) {
    // Right presses aren't taken here; the context menu arrives as an event of its own.
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
}

// dragGain_ is left alone, so an update that arrives during a drag doesn't end it.
void MatrixGroupControlItem::setGroup(LinkGroup group) {
    if (group == group_) return;
    group_ = std::move(group);
    redraw();
}

// Sets the tip directly, since showHelp() returns early while the pointer stays over the same part
// and would keep the old text. Before the first hover the item's general help applies.
void MatrixGroupControlItem::redraw() {
    // The help under the pointer says what a click does now: a mute changes it.
    setToolTip(qs(helpOverMute_.value_or(false) ? muteHelp() : help()));
    update();
}

void MatrixGroupControlItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    // An ignored press goes on to the item beneath.
    if (event->button() != Qt::LeftButton) return event->ignore();
    // Set before the slider test, so that a press anywhere on the item can end as a click.
    pressed_ = true;
    event->accept();
    const auto s = slider();
    // The grown area also catches the knob where it hangs over the track's ends, and gainAt()
    // clamps there. In the group bar it ends 2 points short of the mute button, which stands 10
    // points to the left of the track.
    if (!s.rect.adjusted(-8, -10, 8, 10).contains(event->pos())) return;
    // The gain jumps to the pointer on the press itself. From here on a set dragGain_ means that a
    // drag is under way.
    dragGain_ = s.gainAt(event->pos().x());
    if (actions_.previewGain) actions_.previewGain(*dragGain_);
    update();
}

void MatrixGroupControlItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!dragGain_) return;
    const float gain = slider().gainAt(event->pos().x());
    // Moves that leave the gain as it is, such as those beyond the track's end, send no further
    // preview.
    if (gain == *dragGain_) return;
    dragGain_ = gain;
    if (actions_.previewGain) actions_.previewGain(gain);
    update();
}

void MatrixGroupControlItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    // Both states are cleared before a callback runs, so the gesture is already over when the
    // callback looks at the item.
    const bool wasPressed = std::exchange(pressed_, false);
    // Commits the last gain previewed, not one read anew from the release point. The early return
    // keeps a drag that ends over a button from also clicking it.
    if (const auto gain = std::exchange(dragGain_, std::nullopt)) {
        // One store operation for the whole gesture; the layout that follows shows the stored gain.
        if (actions_.commitGain) actions_.commitGain(*gain);
        update();
        return;
    }
    // Releasing outside the item cancels the click; inside, the point of release picks the
    // control.
    if (wasPressed && boundingRect().contains(event->pos())) clicked(event->pos());
}

void MatrixGroupControlItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    // Without a menu handler the event stays open for the item beneath.
    if (!actions_.menu) return event->ignore();
    actions_.menu(event->screenPos());
    event->accept();
}

void MatrixGroupControlItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    showHelp(muteRect().contains(event->pos()));
}

// Goes back to the general help, so the mute button's tip doesn't linger for the next visit.
void MatrixGroupControlItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    showHelp(false);
}

void MatrixGroupControlItem::showHelp(bool overMute) {
    // An empty helpOverMute_ equals neither value, so the first hover sets the tip in either case;
    // after that, only crossing the button's edge does.
    if (helpOverMute_ == overMute) return;
    helpOverMute_ = overMute;
    setToolTip(qs(overMute ? muteHelp() : help()));
}

void MatrixGroupControlItem::clicked(QPointF at) {
    if (muteRect().contains(at) && actions_.toggleMute) actions_.toggleMute();
}

// --- The group bar ---------------------------------------------------------------------------------

MatrixGroupBarItem::MatrixGroupBarItem(LinkGroup group, QColor tint, bool collapsed, bool minimal,
                                       MatrixGroupActions actions, QGraphicsItem* parent)
    : MatrixGroupControlItem(std::move(group), tint, std::move(actions), parent), collapsed_(collapsed),
      width_(minimal ? 260 : 360) {
    // Set here because the base constructor runs before this class exists and couldn't reach its
    // help(), which also reads collapsed_.
    setToolTip(qs(help()));
}

std::string MatrixGroupBarItem::muteHelp() const {
    return localized(group_.muted ? "Gruppe laut" : "Gruppe stumm");
}

std::string MatrixGroupBarItem::help() const {
    return localized(collapsed_ ? "Gruppe aufklappen" : "Gruppe einklappen");
}

QRectF MatrixGroupBarItem::boundingRect() const { return {0, 0, width_, Matrix::groupBarHeight}; }

QRectF MatrixGroupBarItem::collapseRect() const { return {12, (Matrix::groupBarHeight - 16) / 2, 16, 16}; }

// Laid out from the right edge: 12 margin, 40 readout, 10 gap, slider, 10 gap, then the button. At
// width 360 it spans x 154 to 178, at the minimal 260 it spans 54 to 78.
QRectF MatrixGroupBarItem::muteRect() const {
    const double right = width_ - 12 - 40 - 10 - sliderWidth() - 10;
    return {right - 24, (Matrix::groupBarHeight - 24) / 2, 24, 24};
}

// Shares its offsets with muteRect() and with the readout in paint(), so a change to one needs the
// others. At width 360 the track runs from 188 to 298.
MatrixGainSlider MatrixGroupBarItem::slider() const {
    return {QRectF(width_ - 12 - 40 - 10 - sliderWidth(), Matrix::groupBarHeight / 2 - 8, sliderWidth(), 16)};
}

// The narrowest the slider may be: the group's name needs the room.
double MatrixGroupBarItem::sliderWidth() const { return 110; }

void MatrixGroupBarItem::clicked(QPointF at) {
    // The 16-point chevron answers in a 28-point square, x 6 to 34, which stays clear of the mute
    // button even in the minimal bar.
    if (collapseRect().adjusted(-6, -6, 6, 6).contains(at)) {
        if (actions_.toggleCollapsed) actions_.toggleCollapsed();
        return;
    }
    MatrixGroupControlItem::clicked(at);
}

void MatrixGroupBarItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QPainter& p = *painter;
    p.setRenderHint(QPainter::Antialiasing);
    // The half-point inset keeps the 1-point outline, which is centered on the path, inside
    // boundingRect().
    const QRectF r = boundingRect().adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(r.topLeft(), r.topRight());
    fill.setColorAt(0, withOpacity(tint_, 0.22));
    fill.setColorAt(1, withOpacity(tint_, 0.05));
    p.setBrush(fill);
    p.setPen(QPen(group_.muted ? withOpacity(Color::fwAlert(), 0.65) : withOpacity(tint_, 0.55), 1));
    p.drawRoundedRect(r, 10, 10);

    const QRectF chevron = collapseRect();
    Symbols::paint(p, chevron.adjusted(3, 3, -3, -3), collapsed_ ? "chevron.right" : "chevron.down", tint_);

    const QRectF mute = muteRect();
    const auto s = slider();
    double x = chevron.right() + 10;
    p.setFont(FerrowaveBrand::sans(14, QFont::Bold));
    p.setPen(Color::fwPaper());
    const QString name = qs(group_.name);
    const QString count = qs(localizedCount(static_cast<long long>(group_.memberUIDs.size()), "%lld Quelle", "%lld Quellen"));
    // What lies between the chevron and the mute button: at width 360, from 38 to 148, so 110
    // points for name and count together.
    const double room = mute.left() - 6 - x;
    const QFont countFont = FerrowaveBrand::mono(9, QFont::Medium);
    const double countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
    // The count is reserved first, so a long name is shortened before the count is. With 110
    // points of room and a count 50 wide, the name gets 50; it is offered at least 20 in a narrow
    // bar. The name's font must be set by now, as elided() measures with the painter's font.
    const QString shownName = elided(p, name, std::max(20.0, room - countWidth - 10));
    p.drawText(QRectF(x, 0, room, r.height()), Qt::AlignLeft | Qt::AlignVCenter, shownName);
    // Measured before the font changes, and from the shortened text, so the count follows directly
    // after what is drawn.
    x += p.fontMetrics().horizontalAdvance(shownName) + 10;
    p.setFont(countFont);
    p.setPen(Color::fwMuted());
    // The name's minimum can use up the room, hence the floor of 0 for the width.
    p.drawText(QRectF(x, 0, std::max(0.0, mute.left() - 6 - x), r.height()), Qt::AlignLeft | Qt::AlignVCenter, count);

    p.setPen(Qt::NoPen);
    p.setBrush(group_.muted ? withOpacity(Color::fwAlert(), 0.25) : Color::fwPaper());
    p.drawEllipse(mute);
    Symbols::paint(p, mute.adjusted(6, 6, -6, -6), group_.muted ? "speaker.slash.fill" : "speaker.wave.2.fill",
                   group_.muted ? Color::fwAlert() : QColor::fromRgbF(0.1f, 0.1f, 0.1f));

    s.paint(p, shownGain(), tint_);
    p.setFont(FerrowaveBrand::mono(11, QFont::Bold));
    p.setPen(tint_);
    p.drawText(QRectF(width_ - 12 - 40, 0, 40, r.height()), Qt::AlignRight | Qt::AlignVCenter,
               qs(gainPercentText(shownGain())));
}

// --- The aggregate crosspoint ------------------------------------------------------------------------

MatrixAggregateItem::MatrixAggregateItem(std::vector<Matrix::Row> members, Matrix::Column col, QColor tint, QSizeF size,
                                         std::function<void()> click, QGraphicsItem* parent)
    : QGraphicsObject(parent), members_(std::move(members)), col_(std::move(col)), tint_(tint), size_(size),
      click_(std::move(click)) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setToolTip(uiText("Route für die ganze Gruppe schalten — Aufklappen über die Leiste"));
}

void MatrixAggregateItem::setAggregate(Matrix::Aggregate aggregate) {
    // The routes alone decide whether the new aggregate is taken; a change elsewhere in it isn't.
    if (aggregate.routes == aggregate_.routes) return;
    aggregate_ = std::move(aggregate);
    update();
}

void MatrixAggregateItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QPainter& p = *painter;
    p.setRenderHint(QPainter::Antialiasing);
    const bool any = !aggregate_.routes.empty();
    const QRectF r = boundingRect().adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(withOpacity(Color::fwInk2(), 0.55));
    p.setPen(QPen(any ? withOpacity(tint_, 0.45) : white(0.06), 1));
    p.drawRoundedRect(r, 10, 10);
    double x = 12;
    p.setPen(Qt::NoPen);
    p.setBrush(any ? tint_ : withOpacity(Color::fwMuted(), 0.4));
    p.drawEllipse(QPointF(x + 3.5, r.center().y()), 3.5, 3.5);
    // Steps past the 7-point dot and a gap of 8, so the text starts at 27.
    x += 7 + 8;
    p.setFont(FerrowaveBrand::sans(12, QFont::DemiBold));
    p.setPen(any ? Color::fwPaper() : Color::fwMuted());
    const QString count = qs(aggregate_.countText());
    p.drawText(QRectF(x, 0, r.width() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, count);
    // An empty aggregate shows its dot and count text in muted ink and has no gains to list.
    if (!any) return;
    x += p.fontMetrics().horizontalAdvance(count) + 8;
    p.setFont(FerrowaveBrand::mono(9, QFont::Medium));
    p.setPen(Color::fwMuted());
    // The gains get what the count leaves, less a right margin of 12, and are shortened to fit.
    p.drawText(QRectF(x, 0, std::max(0.0, r.width() - x - 12), r.height()), Qt::AlignLeft | Qt::AlignVCenter,
               elided(p, qs(aggregate_.gainsText()), std::max(0.0, r.width() - x - 12)));
}

void MatrixAggregateItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    // Accepting the press makes the scene send the release here, where the click is decided.
    event->accept();
}

void MatrixAggregateItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    // A release outside the item cancels the click.
    if (click_ && boundingRect().contains(event->pos())) click_();
}

// --- The output group's card ---------------------------------------------------------------------------

MatrixGroupCardItem::MatrixGroupCardItem(Matrix::GroupCard card, double width, MatrixGroupActions actions,
                                         QGraphicsItem* parent)
    : MatrixGroupControlItem(card.group, Color::fwAccent(), std::move(actions), parent), card_(std::move(card)),
      width_(width) {
    // The controls work whether the group is live or not.
    setOpacity(card_.live ? 1 : 0.4);
}

void MatrixGroupCardItem::setCard(Matrix::GroupCard card) {
    if (card == card_) return;
    card_ = std::move(card);
    setOpacity(card_.live ? 1 : 0.4);
    // The base class draws its mute state and help from group_, so this copy has to follow card_
    // before redraw() runs.
    group_ = card_.group;
    redraw();
}

QRectF MatrixGroupCardItem::boundingRect() const { return {0, 0, width_, Matrix::stripCardHeight}; }

QRectF MatrixGroupCardItem::muteRect() const { return {12, Matrix::stripCardHeight - 12 - 30, 30, 30}; }

MatrixGainSlider MatrixGroupCardItem::slider() const {
    const QRectF mute = muteRect();
    // The extra 8 points at both ends hold the 7-point knob: on a card 240 wide the track runs
    // from 60 to 220, so the knob clears the mute button at gain 0 and the card's 12-point margin
    // at gain 2.
    return {QRectF(mute.right() + 10 + 8, mute.center().y() - 8, width_ - mute.right() - 10 - 12 - 16, 16)};
}

void MatrixGroupCardItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QPainter& p = *painter;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = boundingRect().adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(withOpacity(Color::fwInk2(), 0.9));
    p.setPen(QPen(withOpacity(Color::fwAccent(), card_.live ? 0.55 : 0.18), 1));
    p.drawRoundedRect(r, 12, 12);

    // Header: the tag and the gain.
    const QFont tagFont = spaced(FerrowaveBrand::mono(8, QFont::Bold), 1.2);
    const QString tag = qs(card_.tag);
    // The tag's pill grows with its text, 7 points to a side.
    const QRectF tagRect(12, 12, QFontMetricsF(tagFont).horizontalAdvance(tag) + 14, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(Color::fwAccent(), 0.16));
    p.drawRoundedRect(tagRect, 8, 8);
    p.setFont(tagFont);
    p.setPen(Color::fwAccent());
    p.drawText(tagRect, Qt::AlignCenter, tag);
    p.setFont(FerrowaveBrand::mono(12, QFont::Bold));
    p.setPen(group_.muted ? Color::fwMuted() : Color::fwPaper());
    // Shares the tag's row, aligned to the opposite edge.
    p.drawText(QRectF(12, 12, width_ - 24, 16), Qt::AlignRight | Qt::AlignVCenter, qs(gainPercentText(shownGain())));

    p.setFont(FerrowaveBrand::sans(15, QFont::Bold));
    p.setPen(Color::fwPaper());
    p.drawText(QRectF(12, 36, width_ - 24, 22), Qt::AlignLeft | Qt::AlignVCenter, elided(p, qs(group_.name), width_ - 24));

    const double chipsY = 66;
    if (card_.members.empty()) {
        p.setFont(FerrowaveBrand::mono(9, QFont::Medium));
        p.setPen(Color::fwWarn());
        p.drawText(QRectF(12, chipsY, width_ - 24, 18), Qt::AlignLeft | Qt::AlignVCenter, uiText("Keine Mitglieder"));
    } else {
        const QFont chipFont = FerrowaveBrand::mono(9, QFont::DemiBold);
        p.setFont(chipFont);
        double x = 12;
        p.save();
        // Chips aren't wrapped or shortened; whatever runs past the right margin is cut off. The
        // save and restore around the loop lift the clip again, as the mute button and slider lie
        // below this band.
        p.setClipRect(QRectF(0, chipsY, width_ - 12, 18));
        for (const auto& member : card_.members) {
            // A member without a display name shows its uid.
            const QString name = qs(member.displayName.value_or(member.uid));
            const QRectF chip(x, chipsY, QFontMetricsF(chipFont).horizontalAdvance(name) + 14, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(white(0.06));
            p.drawRoundedRect(chip, 9, 9);
            p.setPen(Color::fwMuted());
            p.drawText(chip, Qt::AlignCenter, name);
            x = chip.right() + 5;
        }
        p.restore();
    }

    const QRectF mute = muteRect();
    const QColor state = group_.muted ? Color::fwAlert() : Color::fwRun();
    // The tag's fill is still the painter's brush here and would otherwise fill the ring.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(state, 1.5));
    // Inset by half the 1.5-point pen, so the ring stays within muteRect(), the area that takes
    // the click.
    p.drawEllipse(mute.adjusted(0.75, 0.75, -0.75, -0.75));
    Symbols::paint(p, mute.adjusted(8, 8, -8, -8), "power", state);
    slider().paint(p, shownGain(), Color::fwAccent());
}

}  // namespace fw
