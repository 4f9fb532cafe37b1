// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Hotkeys/HotkeyRecorderButton.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include "UI/Foundation/QtText.hpp"
#include "UI/Hotkeys/RecorderKeys.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"

namespace fw {
namespace {

// Draws and drives the field that records a key combination. Mouse, key and focus events go to
// model_, which alone knows whether recording is on; when they change that state, stateChanged()
// restarts the transition and refreshes the texts. paintEvent() asks the model for the current
// colours and blends them channel by channel with from_, where t = 0 gives the first colour and t
// = 1 the second. A finished combination leaves through onRecord_, while binding_ changes only
// through setBinding().
QColor mixed(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

}  // namespace

HotkeyRecorderButton::HotkeyRecorderButton(std::optional<HotkeyBinding> binding, HotkeyFieldStyle style,
                                           OnRecord onRecord, HotkeyBackend* keys, QWidget* parent)
    : QWidget(parent), binding_(std::move(binding)), style_(style), onRecord_(std::move(onRecord)), keys_(keys) {
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setToolTip(qs(model_.toolTip()));
    setAccessibleName(label());
    from_ = model_.colors(style_, binding_.has_value(), hovering_);
    transition_.setDuration(120);
    transition_.setEasingCurve(QEasingCurve::OutCubic);
    transition_.setStartValue(0.0);
    transition_.setEndValue(1.0);
    // The animated value is not stored here: each step only asks for a repaint, and paintEvent()
    // reads the value back from transition_.
    connect(&transition_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// The model is not told, so a recording in progress goes on and its prompt stays in place of the
// new combination until it ends.
void HotkeyRecorderButton::setBinding(std::optional<HotkeyBinding> binding) {
    binding_ = std::move(binding);
    setAccessibleName(label());
    update();
}

QString HotkeyRecorderButton::label() const { return qs(model_.label(binding_)); }

void HotkeyRecorderButton::stateChanged() {
    // From what is on screen now, mid-way through a running move included.
    const double t = transition_.state() == QAbstractAnimation::Running ? transition_.currentValue().toDouble() : 1.0;
    const auto target = model_.colors(style_, binding_.has_value(), hovering_);
    from_ = {mixed(from_.fill, target.fill, t), mixed(from_.border, target.border, t), mixed(from_.text, target.text, t),
             from_.borderWidth + (target.borderWidth - from_.borderWidth) * t};
    transition_.stop();
    transition_.start();
    setToolTip(qs(model_.toolTip()));
    setAccessibleName(label());
    update();
}

void HotkeyRecorderButton::paintEvent(QPaintEvent*) {
    const auto target = model_.colors(style_, binding_.has_value(), hovering_);
    // With no transition running, t = 1 gives the model's colours exactly, so a plain update() is
    // enough to show a new binding.
    const double t = transition_.state() == QAbstractAnimation::Running ? transition_.currentValue().toDouble() : 1.0;
    const QColor fill = mixed(from_.fill, target.fill, t);
    const QColor border = mixed(from_.border, target.border, t);
    const QColor text = mixed(from_.text, target.text, t);
    const double width = from_.borderWidth + (target.borderWidth - from_.borderWidth) * t;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen straddles its path, so the shape is inset by half the border: at width 1.5 by 0.75 on
    // each side, which keeps the whole stroke inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(shape, 5, 5);
    painter.setPen(QPen(border, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shape, 5, 5);

    // One line, shrinking to 80 % of its size before it is cut.
    QFont font = FerrowaveBrand::mono(12, QFont::Medium);
    const QRectF textRect = QRectF(rect()).adjusted(6, 0, -6, 0);
    const QString shown = label();
    // int() cuts the half steps, so the pixel sizes tried are 12, 11, 11, 10 and 10; the next
    // step, 9.5, lies below the limit of 9.6. If none fits, the font stays at 10 and the text is
    // elided below.
    for (double size = 12; size >= 12 * 0.8; size -= 0.5) {
        font.setPixelSize(int(size));
        if (QFontMetricsF(font).horizontalAdvance(shown) <= textRect.width()) break;
    }
    painter.setFont(font);
    painter.setPen(text);
    painter.drawText(textRect, Qt::AlignCenter,
                     QFontMetrics(font).elidedText(shown, Qt::ElideRight, int(textRect.width())));
}

void HotkeyRecorderButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    model_.click();
    // The click that starts recording must also bring the keyboard here, or the next key would go
    // to another widget. A click that cancels leaves the focus alone.
    if (model_.isRecording()) setFocus(Qt::MouseFocusReason);
    stateChanged();
}

void HotkeyRecorderButton::keyPressEvent(QKeyEvent* event) {
    // Only `passedOn` reaches QWidget, which lets the key travel on to the parent; after the other
    // outcomes the event stays accepted and ends here.
    const auto result = model_.keyDown(RecorderKeys::keyPress(*event, keys_));
    switch (result.outcome) {
        case HotkeyRecorderModel::Outcome::passedOn: return QWidget::keyPressEvent(event);
        case HotkeyRecorderModel::Outcome::ignored: return;
        case HotkeyRecorderModel::Outcome::refused: QApplication::beep(); return;
        case HotkeyRecorderModel::Outcome::cancelled: stateChanged(); return;
        case HotkeyRecorderModel::Outcome::recorded: {
            // The model has already stopped recording, but binding_ still holds the old
            // combination; the label shows the new one once the owner calls setBinding().
            stateChanged();
            // The owner may rebuild its view on the new combination; it must not delete us here.
            if (onRecord_) onRecord_(*result.binding);
            return;
        }
    }
}

void HotkeyRecorderButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // After Escape or a recorded key the model is idle already, so losing the focus then must not
    // restart the transition.
    if (!model_.isRecording()) return;
    model_.focusLost();
    stateChanged();
}

void HotkeyRecorderButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovering_ = true;
    stateChanged();
}

void HotkeyRecorderButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovering_ = false;
    stateChanged();
}

bool HotkeyRecorderButton::event(QEvent* event) {
    // While recording every key is ours: the window's shortcuts (Ctrl+Q, Ctrl+,) must not fire.
    if (event->type() == QEvent::ShortcutOverride && model_.isRecording()) {
        // Accepting the override makes Qt deliver the key as an ordinary press, which then arrives
        // in keyPressEvent().
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

// QWidget tries this for Tab and Backtab before it calls keyPressEvent(); false lets the key
// through to the recorder.
bool HotkeyRecorderButton::focusNextPrevChild(bool next) {
    // Tab is a key like any other while recording.
    return model_.isRecording() ? false : QWidget::focusNextPrevChild(next);
}

}  // namespace fw
