// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/InspectorDial.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>

#include "UI/Controls/ScrollWheelCatcher.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Draws a gain knob and turns mouse and wheel input into values, leaving the arithmetic between
// movement, value and scale to SidePanelRules. After construction, value changes pass through
// showValue(), which stores the value, tells assistive technology and asks for a repaint. A press
// records only its place; the first move of at least one point saves the value and starts the
// drag, and the release ends it with one commit. While a drag runs, setValue() and the wheel leave
// the value alone, so nothing pulls the knob from under the pointer. Painting and hit testing both
// take the knob's place from knobRect().
constexpr double labelHeight = 16;
constexpr double spacing = 7;
constexpr double valueHeight = 15;

// A knob of 78 grows by 0.78 on each side, which fits in the 2 points that sizeHint() leaves
// around it.
constexpr double hoverScale = 1.02;

QColor grey(double white) { return QColor::fromRgbF(static_cast<float>(white), static_cast<float>(white), static_cast<float>(white)); }

// Tells assistive technology the caller's text for the value (what is shown under the knob).
class DialAccessible final : public QAccessibleWidget {
public:
    explicit DialAccessible(InspectorDial* dial) : QAccessibleWidget(dial, QAccessible::Dial) {}

    QString text(QAccessible::Text kind) const override {
        // The cast holds because the constructor accepts nothing but an InspectorDial.
        if (kind == QAccessible::Value) return qs(static_cast<const InspectorDial*>(widget())->valueText());
        return QAccessibleWidget::text(kind);
    }
};

// Qt offers the factory other objects too; null lets it look elsewhere for their interface.
QAccessibleInterface* dialAccessible(const QString&, QObject* object) {
    auto* dial = dynamic_cast<InspectorDial*>(object);
    return dial ? new DialAccessible(dial) : nullptr;
}

}  // namespace

InspectorDial::InspectorDial(Model model, QWidget* parent) : QWidget(parent), model_(std::move(model)) {
    // A static initialiser runs once, so the factory is installed with the first dial and not
    // again for each one.
    static const bool accessible = (QAccessible::installFactory(dialAccessible), true);
    (void)accessible;
    value_ = model_.resetValue;
    // Without tracking, Qt sends moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setAccessibleName(qs(model_.label));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    hoverGrowth_.setDuration(120);
    hoverGrowth_.setEasingCurve(QEasingCurve::OutQuad);
    // Equal ends make knobScale() return 1 before the first hover.
    hoverGrowth_.setStartValue(1.0);
    hoverGrowth_.setEndValue(1.0);
    connect(&hoverGrowth_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

double InspectorDial::knobScale() const {
    return hoverGrowth_.state() == QAbstractAnimation::Running ? hoverGrowth_.currentValue().toDouble()
                                                               : hoverGrowth_.endValue().toDouble();
}

QSize InspectorDial::sizeHint() const {
    const QFontMetrics metrics(FerrowaveBrand::systemFont(11.5, QFont::Medium));
    const double width = std::max({model_.size + 4, metrics.horizontalAdvance(qs(model_.label)) + 2.0, 64.0});
    // At size 78 the height is 16 + 7 + 82 + 7 + 15 = 127. The value's text is not measured, so
    // turning the knob never changes the hint.
    return QSizeF(width, labelHeight + spacing + model_.size + 4 + spacing + valueHeight).toSize();
}

QRectF InspectorDial::knobRect() const {
    return {(width() - model_.size) / 2.0, labelHeight + spacing + 2, model_.size, model_.size};
}

std::string InspectorDial::valueText() const { return model_.valueText ? model_.valueText(value_) : std::string(); }

void InspectorDial::setValue(double value) {
    // A value that arrives during a drag is dropped, not kept for later.
    if (isDragging()) return;
    showValue(value);
}

void InspectorDial::showValue(double value) {
    if (value == value_) return;
    // Stored before the event is built, because valueText() reads it.
    value_ = value;
    QAccessibleValueChangeEvent changed(this, qs(valueText()));
    QAccessible::updateAccessibility(&changed);
    update();
}

bool InspectorDial::onKnob(QPointF point) const {
    const QRectF knob = knobRect();
    // Measures from the centre, so the square's corners miss: at size 78 the point (30, 30) from
    // the centre is 42.4 away, beyond the radius of 39.
    return QLineF(knob.center(), point).length() <= knob.width() / 2;
}

void InspectorDial::setHovering(bool hovering) {
    // Each mouse move calls this; without the check the animation would keep restarting.
    if (hovering == hovering_) return;
    hovering_ = hovering;
    // From the size it has now, so a quick leave turns back without a jump.
    const double from = knobScale();
    // Stopped only after the size was read, since a stopped animation makes knobScale() report the
    // end value.
    hoverGrowth_.stop();
    hoverGrowth_.setStartValue(from);
    hoverGrowth_.setEndValue(hovering ? hoverScale : 1.0);
    hoverGrowth_.start();
}

void InspectorDial::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !onKnob(event->position())) return QWidget::mousePressEvent(event);
    pressedAt_ = event->position();
    event->accept();
}

void InspectorDial::mouseMoveEvent(QMouseEvent* event) {
    // A drag goes on when the pointer leaves the knob; only the growth ends.
    setHovering(onKnob(event->position()));
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPointF translation = event->position() - *pressedAt_;
    // A drag starts after the pointer moved a point; the value follows the whole translation from
    // the value the drag found, so it never drifts.
    if (!dragStart_ && std::hypot(translation.x(), translation.y()) < 1) return;
    if (!dragStart_) dragStart_ = value_;
    const double next = SidePanelRules::dialDragValue(*dragStart_, translation.x(), translation.y(), model_.range);
    showValue(next);
    if (onMove) onMove(next);
}

void InspectorDial::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    pressedAt_.reset();
    if (!dragStart_) return;
    // The drag ends before the commit, so a setValue() that the callback causes is accepted again.
    dragStart_.reset();
    if (onCommit) onCommit(value_);
}

void InspectorDial::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !onKnob(event->position())) return QWidget::mouseDoubleClickEvent(event);
    // Qt sends the second press as a double click, so its place is recorded here; a drag that
    // follows starts from the reset value.
    pressedAt_ = event->position();
    dragStart_.reset();
    showValue(model_.resetValue);
    if (onCommit) onCommit(model_.resetValue);
}

void InspectorDial::wheelEvent(QWheelEvent* event) {
    // The knob takes the wheel over itself; elsewhere the inspector scrolls.
    if (!onKnob(event->position()) || isDragging()) return QWidget::wheelEvent(event);
    const QPointF amount = scrollAmount(*event);
    // The axis with the larger movement wins, and a tie goes to the vertical one.
    const double delta = std::abs(amount.x()) > std::abs(amount.y()) ? amount.x() : amount.y();
    // Accepted even if the value then stays the same, so the inspector does not scroll while the
    // pointer is on the knob.
    event->accept();
    if (delta == 0) return;
    const double next = SidePanelRules::dialScrollValue(value_, delta, model_.range);
    if (next == value_) return;
    showValue(next);
    if (onCommit) onCommit(next);
}

void InspectorDial::leaveEvent(QEvent* event) {
    setHovering(false);
    QWidget::leaveEvent(event);
}

void InspectorDial::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setFont(FerrowaveBrand::systemFont(11.5, QFont::Medium));
    painter.setPen(GraphUITheme::Drawer::primaryText());
    painter.drawText(QRectF(0, 0, width(), labelHeight), Qt::AlignCenter, qs(model_.label));

    const double s = model_.size;
    const double f = SidePanelRules::dialFraction(value_, model_.range);
    const QRectF knob = knobRect();
    painter.save();
    painter.translate(knob.center());
    painter.scale(knobScale(), knobScale());
    const QRectF disc(-s / 2, -s / 2, s, s);
    // The light comes from the upper left: the gradient reaches 0.62 × 78 = 48.4 from the corner
    // and is fully dark before the disc's centre at 55.2.
    QRadialGradient shade(disc.topLeft(), 0.62 * s);
    shade.setColorAt(0, grey(0.23));
    shade.setColorAt(1, grey(0.07));
    painter.setBrush(shade);
    painter.setPen(QPen(QColor(255, 255, 255, 31), 1));
    painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));

    // The scale runs 270° clockwise from 7:30 over the top to 4:30; Qt counts angles counter-clockwise
    // from 3 o'clock.
    const QRectF track = disc.adjusted(5, 5, -5, -5);
    const int start = 225 * 16;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 31), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(track, start, -270 * 16);
    if (f > 0) {
        painter.setPen(QPen(Color::fwRun(), 4, Qt::SolidLine, Qt::RoundCap));
        // Qt counts in sixteenths of a degree. At f = 0.5 the arc spans 135° and ends at the top.
        painter.drawArc(track, start, -static_cast<int>(std::lround(270 * 16 * f)));
    }
    // The pointer is drawn upright and then turned: -135° at f = 0, 0° at 0.5 and 135° at 1,
    // matching the arc's end.
    painter.rotate(270 * f - 135);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color::withOpacity(Color::fwPaper(), 0.9));
    const double pointer = 0.24 * s;
    painter.drawRoundedRect(QRectF(-1.5, -0.22 * s - pointer / 2, 3, pointer), 1.5, 1.5);
    painter.restore();

    const QFont mono = FerrowaveBrand::mono(11, QFont::Medium);
    const QString text = qs(valueText());
    const double textWidth = QFontMetricsF(mono).horizontalAdvance(text);
    // A gap of 5 and a symbol of 11; text and symbol are centred together.
    const double symbolWidth = model_.symbol ? 5 + 11 : 0;
    const double left = (width() - textWidth - symbolWidth) / 2;
    const QRectF row(left, knob.bottom() + 2 + spacing, textWidth + symbolWidth, valueHeight);
    painter.setFont(mono);
    painter.setPen(GraphUITheme::Drawer::secondaryText());
    painter.drawText(QRectF(row.left(), row.top(), textWidth, row.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    if (model_.symbol)
        Symbols::paint(painter, QRectF(row.left() + textWidth + 5, row.top() + 2, 11, 11), *model_.symbol,
                       GraphUITheme::Drawer::secondaryText());
}

}  // namespace fw
