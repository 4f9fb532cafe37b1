// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Viewport/GraphZoomBar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "UI/Foundation/QtText.hpp"
#include "UI/SceneKit/Viewport/GraphZoom.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Draws the zoom bar and turns its clicks into calls on the Actions it was given. The bar keeps no
// zoom of its own: a click changes nothing here, and the buttons, the percentage and the colours
// change only when show is called with the new state. Which steps remain and how the percentage
// reads come from GraphZoom, so the bar follows the same limits as the stepping. This colour
// serves both the frame and the separator.
const QColor outline = QColor::fromRgbF(0.25f, 0.25f, 0.25f);

QToolButton* button(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setFixedSize(26, 24);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return b;
}

// The colour is part of the icon, so a change of state needs a new icon and not just a repaint.
void setSymbol(QToolButton* b, const char* symbol, const QColor& colour, int size) {
    b->setIcon(Symbols::icon(symbol, colour, size));
    b->setIconSize(QSize(size, size));
}

}  // namespace

GraphZoomBar::GraphZoomBar(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    out_ = button(this);
    out_->setToolTip(uiText("Oberfläche verkleinern"));
    percent_ = new QLabel(this);
    // A fixed width keeps the buttons in place when the text goes from "90%" to "100%".
    percent_->setFixedWidth(40);
    percent_->setAlignment(Qt::AlignCenter);
    percent_->setFont(FerrowaveBrand::mono(10, QFont::Medium));
    QPalette muted = percent_->palette();
    muted.setColor(QPalette::WindowText, Color::fwMuted());
    percent_->setPalette(muted);
    in_ = button(this);
    in_->setToolTip(uiText("Oberfläche vergrößern"));
    fit_ = button(this);
    fit_->setToolTip(uiText("Auto-Fit: Zoom folgt der Fensterbreite"));
    auto* separator = new QWidget(this);
    separator->setFixedSize(1, 16);
    // A plain child widget does not paint its palette's Window colour unless this is set, and the
    // separator would stay invisible.
    separator->setAutoFillBackground(true);
    QPalette line = separator->palette();
    line.setColor(QPalette::Window, outline);
    separator->setPalette(line);
    lock_ = button(this);
    // The order of this list is the order on screen, from left to right.
    for (QWidget* w : std::initializer_list<QWidget*>{out_, percent_, in_, fit_, separator, lock_})
        row->addWidget(w, 0, Qt::AlignVCenter);

    // Each action is tested before the call, as calling an empty std::function throws. A host may
    // therefore leave out actions it has no use for.
    QObject::connect(out_, &QToolButton::clicked, this, [this] { if (actions_.step) actions_.step(-1); });
    QObject::connect(in_, &QToolButton::clicked, this, [this] { if (actions_.step) actions_.step(1); });
    QObject::connect(fit_, &QToolButton::clicked, this, [this] { if (actions_.fit) actions_.fit(); });
    QObject::connect(lock_, &QToolButton::clicked, this, [this] { if (actions_.toggleLock) actions_.toggleLock(); });
    // Gives the buttons their icons and the label its text before the host first reports a state.
    // The values match the defaults of GraphZoom::Settings.
    show(1.0, true, false);
}

// Sets the displayed state and does not make the widget visible. It also hides QWidget::show() by
// name, so a plain show() has to go through QWidget. At 1.5, the last step, zooming in is
// disabled; a fitted zoom of 0.35 lies below the first step, so zooming out is.
void GraphZoomBar::show(double zoom, bool autoFit, bool locked) {
    setSymbol(out_, "minus", Color::fwMuted(), 12);
    setSymbol(in_, "plus", Color::fwMuted(), 12);
    out_->setEnabled(GraphZoom::canZoomOut(zoom));
    in_->setEnabled(GraphZoom::canZoomIn(zoom));
    percent_->setText(qs(GraphZoom::percentText(zoom)));
    setSymbol(fit_, "viewfinder", autoFit ? Color::fwAccent() : Color::fwMuted(), 11);
    setSymbol(lock_, locked ? "lock.fill" : "lock.open", locked ? Color::fwAccent() : Color::fwMuted(), 11);
    lock_->setToolTip(locked ? uiText("Ansicht entsperren — folgt wieder Zoom/Dichte aller Ansichten")
                             : uiText("Ansicht sperren — behält eigenen Zoom und eigene Dichte"));
    adjustSize();
}

QString GraphZoomBar::percentText() const { return percent_->text(); }

void GraphZoomBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset of half a pixel centres the one-pixel outline on the pixel row, which keeps it
    // sharp and inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(shape, Color::withOpacity(Color::fwInk2(), 0.92));
    painter.setPen(QPen(outline, 1));
    painter.drawPath(shape);
}

}  // namespace fw
