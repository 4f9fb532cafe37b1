// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Meters/MeterStripView.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <cmath>
#include <tuple>
#include <utility>

#include "UI/Controls/ScrollWheelCatcher.hpp"
#include "UI/Meters/MeterBarPainter.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Callbacks run from a copy: the owner usually builds the strip again from inside them.
template <typename Function, typename... Args>
void call(const Function& function, Args... args) {
    // `function` refers to a member of model_, which setModel replaces; the copy keeps the
    // captured state alive until the call returns.
    const Function copy = function;
    copy(args...);
}

}  // namespace

void MeterStripView::setFrac(double position, std::optional<int> channel) {
    // Stored before the callback runs, for endDrag to hand to onCommit. A wheel step outside a
    // drag is not stored, so no later release commits it.
    if (dragging_) dragPosition_ = position;
    call(model_.onSetFrac, position, channel);
}

MeterStripView::MeterStripView(Orientation orientation, MeterStripModel model, QWidget* parent)
    : QWidget(parent), orientation_(orientation) {
    new ScrollWheelCatcher(*this, [this](double amount, QPointF point) { scroll(amount, point); });
    // model_ is still default-made here, so the first comparison is against a single bar at level
    // 0.
    setModel(std::move(model));
}

void MeterStripView::setModel(MeterStripModel model) {
    current();  // brings the kept picture to the present size: it is what the strip shows now
    // Must be taken before model_ changes: afterwards current() could build the old picture from
    // the new model, and changedArea would find nothing to repaint.
    const Picture before = std::move(*shown_);
    model_ = std::move(model);
    // Worked out at once for the comparison below and kept, so the paint that follows at the same
    // size doesn't lay the bars out again.
    shown_ = picture();
    shownSize_ = size();
    if (MeterStrip::acceptsGestures(model_))
        setCursor(orientation_ == Orientation::vertical ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    else
        unsetCursor();
    // A fader step moves the line and a meter tick lights a few segments: only those are painted again,
    // as a strip as tall as its card costs a whole frame's fills.
    if (const QRegion changed = changedArea(before, *shown_); !changed.isEmpty()) update(changed);
}

const MeterStripView::Picture& MeterStripView::current() const {
    // The size is compared here, so a resize needs no handler of its own. The reference returned
    // is good only until the picture is next replaced.
    if (!shown_ || shownSize_ != size()) {
        shown_ = picture();
        shownSize_ = size();
    }
    return *shown_;
}

// Labels and bars are filled in step, one of each per channel, since paintEvent reads both by the
// same index.
MeterStripView::Picture MeterStripView::picture() const {
    Picture picture;
    const int bars = MeterStrip::barCount(model_);
    picture.labels.reserve(static_cast<std::size_t>(bars));
    picture.bars.reserve(static_cast<std::size_t>(bars));
    if (orientation_ == Orientation::vertical) {
        const double barWidth = MeterStrip::verticalBarWidth(width(), bars);
        for (int i = 0; i < bars; ++i) {
            const MeterBarLayout::Input input = MeterStrip::barInput(model_, i);
            picture.labels.push_back(input.label);
            // Bars are laid out from their own corner and moved by the origin: with bars 11 wide,
            // bar 2 starts at (11 + 3) * 2 = 28.
            picture.bars.push_back({MeterBarLayout::vertical(input, QSizeF(barWidth, height())),
                                    QPointF((barWidth + MeterStrip::barGap) * i, 0)});
        }
        picture.line = MeterStrip::verticalSharedLine(model_, size());
    } else {
        const double rowHeight = MeterStrip::horizontalRowHeight(bars);
        for (int i = 0; i < bars; ++i) {
            const MeterBarLayout::Input input = MeterStrip::barInput(model_, i);
            picture.labels.push_back(input.label);
            picture.bars.push_back({MeterBarLayout::horizontal(input, QSizeF(width(), rowHeight)),
                                    QPointF(0, (rowHeight + MeterStrip::rowGap) * i)});
        }
        picture.line = MeterStrip::horizontalSharedLine(model_, size());
    }
    return picture;
}

QRegion MeterStripView::changedArea(const Picture& a, const Picture& b) const {
    // Lines and segments lie at fractions of a point and the label pictures are scaled: a point around.
    const auto area = [](const QRectF& rect) { return rect.toAlignedRect().adjusted(-1, -1, 1, 1); };
    // A changed label or bar count repaints the whole strip; equal counts are also what lets the
    // loop index both pictures together.
    if (a.labels != b.labels || a.bars.size() != b.bars.size()) return rect();
    QRegion changed;
    for (std::size_t i = 0; i < a.bars.size(); ++i) {
        const auto& [x, xOrigin] = a.bars[i];
        const auto& [y, yOrigin] = b.bars[i];
        // Checked before the segment loop, which indexes y's segments by x's count. A moved bar or
        // label block isn't worth splitting up and repaints the whole strip.
        if (xOrigin != yOrigin || x.segments.size() != y.segments.size() || x.labelBlock != y.labelBlock ||
            x.labelEdge != y.labelEdge)
            return rect();
        // Segments are relative to their bar, so the changed area is shifted by its origin, which
        // is the same in both pictures by now.
        for (std::size_t k = 0; k < x.segments.size(); ++k)
            if (x.segments[k].rect != y.segments[k].rect || x.segments[k].color != y.segments[k].color)
                changed += area(x.segments[k].rect.united(y.segments[k].rect).translated(xOrigin));
        // Both places count: the old one to wipe the line away, the new one to draw it. A line
        // that appears or vanishes has only one of them.
        if (x.line != y.line || x.lineColor != y.lineColor || x.lineOpacity != y.lineOpacity)
            for (const auto& line : {x.line, y.line})
                if (line) changed += area(line->translated(xOrigin));
    }
    // SharedLine has no comparison of its own, so its fields are compared as a tuple. A missing
    // line gets opacity 0, which no real one has (1 or 0.35), so the two never match.
    const auto lineOf = [](const std::optional<MeterStrip::SharedLine>& line) {
        return line ? std::make_tuple(line->rect, line->color, line->opacity) : std::make_tuple(QRectF(), QColor(), 0.0);
    };
    // The shared line is already in the strip's coordinates and needs no shift by a bar's origin.
    if (lineOf(a.line) != lineOf(b.line))
        for (const auto& line : {a.line, b.line})
            if (line) changed += area(line->rect);
    return changed;
}

// A point outside the strip gets the nearest end channel, as the helpers limit their result.
std::optional<int> MeterStripView::channelAt(QPointF point) const {
    const int bars = MeterStrip::barCount(model_);
    if (orientation_ == Orientation::vertical) return MeterStrip::verticalChannelAt(point.x(), width(), bars);
    return MeterStrip::horizontalChannelAt(point.y(), bars);
}

// Points beyond the strip are limited to 0 or 1, so a drag that leaves it rests at that end.
double MeterStripView::positionAt(QPointF point) const {
    if (orientation_ == Orientation::vertical) return MeterStrip::verticalPosition(point.y(), height());
    return MeterStrip::horizontalPosition(point.x(), MeterStrip::horizontalLabelWidth(model_), width());
}

void MeterStripView::press(QPointF point, bool optionHeld) {
    if (!MeterStrip::acceptsGestures(model_)) return;
    // The channel is chosen only when the drag starts and kept until it ends, so a pointer
    // wandering over other bars goes on moving the first one.
    if (!dragging_) {
        dragging_ = true;
        const bool split = model_.split;
        const bool toggles = optionHeld && model_.levels.size() >= 2 && model_.onAltToggle;
        // Worked out for the mode the toggle leads to, while model_ still holds the old one:
        // Option on an unsplit strip picks the channel under the pointer, on a split strip none,
        // meaning all. It has to come before onAltToggle, from which the owner may replace the
        // model.
        dragChannel_ = (toggles ? !split : split) && model_.levels.size() >= 2 ? channelAt(point) : std::nullopt;
        if (toggles) call(model_.onAltToggle);
    }
    // Runs after the toggle, so the position and the callback come from the model as the owner
    // left it.
    setFrac(positionAt(point), dragChannel_);
}

void MeterStripView::dragTo(QPointF point) {
    // If the owner disables the strip during a drag, moves are ignored but the drag stays open;
    // the release still commits the last position stored.
    if (!dragging_ || !MeterStrip::acceptsGestures(model_)) return;
    setFrac(positionAt(point), dragChannel_);
}

void MeterStripView::scroll(double amount, QPointF pointFromBottom) {
    if (!MeterStrip::acceptsGestures(model_)) return;
    std::optional<int> channel;
    // The wheel's point has y counted from the bottom while channelAt counts from the top: in a
    // strip 36 tall, 30 becomes 6.
    if (MeterStrip::isSplit(model_))
        channel = channelAt(QPointF(pointFromBottom.x(), height() - pointFromBottom.y()));
    // Starts from the model's position, so steps add up only as the owner sets models with the new
    // value.
    const double position = MeterStrip::scrolled(MeterStrip::scrollBase(model_, channel), amount);
    // A wheel step is a gesture of its own.
    if (model_.onCommit)
        call(model_.onCommit, position, channel);
    else
        setFrac(position, channel);
}

void MeterStripView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    press(event->position(), event->modifiers().testFlag(Qt::AltModifier));
}

void MeterStripView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons().testFlag(Qt::LeftButton)) dragTo(event->position());
}

void MeterStripView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) endDrag();
}

void MeterStripView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden while held (its owner laid itself out anew), it gets no release: the drag is dropped.
    const bool moved = dragPosition_.has_value();
    // Cleared before onCancel is called, so whatever the owner does from inside it meets no
    // running drag.
    dragPosition_.reset();
    dragChannel_.reset();
    dragging_ = false;
    // Without onCommit the positions already sent were final, so there is nothing to drop; a press
    // that sent none needs no cancel either.
    if (moved && model_.onCommit && model_.onCancel) call(model_.onCancel);
}

void MeterStripView::endDrag() {
    // The state is emptied before the callback, so a second call commits nothing. A drag dropped
    // by hideEvent has no position left and ends silently too.
    const auto position = std::exchange(dragPosition_, std::nullopt);
    const auto channel = std::exchange(dragChannel_, std::nullopt);
    dragging_ = false;
    if (position && model_.onCommit) call(model_.onCommit, *position, channel);
}

void MeterStripView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The second click of a double click sets the position like the first, then asks for the reset, which
    // ends the gesture: its release stores nothing more.
    press(event->position(), event->modifiers().testFlag(Qt::AltModifier));
    // Tested apart from acceptsGestures: a strip that is enabled can be reset even without a
    // volume line or onSetFrac.
    if (model_.enabled && model_.onResetVolume) {
        call(model_.onResetVolume);
        dragPosition_.reset();
    }
}

void MeterStripView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Picture& drawn = current();
    for (std::size_t i = 0; i < drawn.bars.size(); ++i)
        MeterBarPainter::paint(painter, drawn.bars[i].first, drawn.labels[i], drawn.bars[i].second);
    // Painted last, so the shared line lies over the segments and the label blocks of all bars.
    if (drawn.line) painter.fillRect(drawn.line->rect, Color::withOpacity(drawn.line->color, drawn.line->opacity));
}

MeterVolumeStack::MeterVolumeStack(MeterStripModel model, double width, QWidget* parent)
    : MeterStripView(Orientation::vertical, std::move(model), parent) {
    setFixedWidth(static_cast<int>(std::ceil(width)));
}

HorizontalMeterVolumeStack::HorizontalMeterVolumeStack(MeterStripModel model, QWidget* parent)
    : MeterStripView(Orientation::horizontal, std::move(model), parent) {
    // The row heights are worked out from this same constant and not from the widget's height, so
    // the two must stay equal for the rows to fill the strip.
    setFixedHeight(static_cast<int>(MeterStrip::height));
}

}  // namespace fw
