// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Tour/GuidedTourOverlay.hpp"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "UI/Controls/SheetStyle.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"
#include "UI/Tour/GuidedTour.hpp"
#include "UI/Tour/TourAnchors.hpp"

namespace fw {
namespace {

// Draws the running tour over a window and turns clicks into steps. The buttons and the overlay's
// own clicks only change the tour; its stepChanged signal then leads to refresh, which fills in
// the card and places it or starts its glide. Target bounds are collected afresh whenever a
// position is needed, so nothing about the window's layout is cached. Resizing the window or a
// layout request ends a glide and puts the card straight at its place.
constexpr int cardWidth = 340;
constexpr int transitionMilliseconds = 220;

QPointF between(QPointF from, QPointF to, double t) { return from + (to - from) * t; }
QRectF between(const QRectF& from, const QRectF& to, double t) {
    return {between(from.topLeft(), to.topLeft(), t), between(from.bottomRight(), to.bottomRight(), t)};
}

/// The card paints its own rounded surface; the layout only places its texts and buttons.
class TourCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The box is inset by half a pixel because the one-wide outline is centred on its path;
    // without that its outer half would be cut off at the widget's edge.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Color::withOpacity(Color::fwAccent(), 0.5), 1));
        painter.setBrush(Color::fwInk2());
        painter.drawRoundedRect(box, 11, 11);
    }
    // A press the card did not accept would travel on to its parent, the overlay, and advance the
    // tour.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

}  // namespace

GuidedTourOverlay::GuidedTourOverlay(GuidedTour& tour, QWidget& window)
    : QWidget(&window), tour_(tour), window_(window), card_(new TourCard(this)) {
    // Leaves the background unpainted, so the window shows through the scrim and the hole in it.
    setAttribute(Qt::WA_NoSystemBackground);
    card_->setFixedWidth(cardWidth);
    auto* shadow = new QGraphicsDropShadowEffect(card_);
    shadow->setColor(QColor(0, 0, 0, 128));
    shadow->setBlurRadius(36);
    shadow->setOffset(0, 6);
    card_->setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(9);
    auto* header = new QHBoxLayout;
    title_ = SheetStyle::text({}, FerrowaveBrand::sans(14, QFont::Bold), Color::fwPaper(), false);
    counter_ = SheetStyle::text({}, FerrowaveBrand::mono(10.5), Color::fwMuted(), false);
    header->addWidget(title_);
    header->addStretch();
    header->addWidget(counter_);
    column->addLayout(header);
    body_ = SheetStyle::text({}, FerrowaveBrand::sans(12), Color::withOpacity(Color::fwPaper(), 0.85), true);
    column->addWidget(body_);
    auto* buttons = new QHBoxLayout;
    auto* end = SheetStyle::plainButton(uiText("Tour beenden"), 11, Color::fwMuted());
    back_ = SheetStyle::plainButton(uiText("Zurück"), 12, Color::fwMuted());
    forward_ = SheetStyle::prominentButton({}, 12, QFont::DemiBold);
    buttons->addWidget(end);
    buttons->addStretch();
    buttons->addWidget(back_);
    buttons->addWidget(forward_);
    column->addLayout(buttons);
    connect(end, &QPushButton::clicked, this, [this] { tour_.setStepIndex(std::nullopt); });
    connect(back_, &QPushButton::clicked, this, [this] { tour_.back(); });
    connect(forward_, &QPushButton::clicked, this, [this] { tour_.next(); });

    transition_ = new QVariantAnimation(this);
    transition_->setStartValue(0.0);
    transition_->setEndValue(1.0);
    transition_->setDuration(transitionMilliseconds);
    transition_->setEasingCurve(QEasingCurve::InOutQuad);
    // The end point is worked out anew on each tick, so the card still lands correctly if its
    // target moves during the glide.
    connect(transition_, &QVariantAnimation::valueChanged, this, [this](const QVariant& t) {
        placeCard(between(fromCard_, cardCentre(), t.toDouble()));
        update();
    });

    window_.installEventFilter(this);
    stepChanged_ = tour_.stepChanged.connect([this] { refresh(); });
    // Brings the overlay in line with a tour that is already running. Otherwise it hides
    // explicitly, which keeps Qt from showing this child along with its window.
    refresh();
}

// Nothing when the tour is not running or the step's target is not shown in the window; the card
// then sits in the middle and the scrim has no hole.
std::optional<QRectF> GuidedTourOverlay::spotlight() const {
    const TourStep* step = tour_.current();
    if (!step) return std::nullopt;
    const auto anchors = TourAnchors::collect(window_);
    const auto found = anchors.find(step->target);
    if (found == anchors.end()) return std::nullopt;
    return GuidedTour::spotlight(found->second);
}

void GuidedTourOverlay::refresh() {
    const TourStep* step = tour_.current();
    const int count = static_cast<int>(tour_.steps().size());
    if (!step) {
        // Logged only if the overlay was showing, so the first refresh of an idle tour stays
        // silent.
        if (isVisible()) FWLog::info(FWLog::Category::app, "Geführte Tour beendet.");
        hide();
        return;
    }
    // A step from current() means the index is set and in range, so it can be read without another
    // check.
    const int index = *tour_.stepIndex();
    FWLog::info(FWLog::Category::app, "Geführte Tour: Schritt " + GuidedTour::counter(index, count) + ".");
    title_->setText(qs(step->title));
    counter_->setText(qs(GuidedTour::counter(index, count)));
    body_->setText(qs(step->text));
    back_->setVisible(index >= 1);
    forward_->setText(uiText(index + 1 == count ? "Fertig" : "Weiter"));
    // From one step to the next the spotlight and the card glide; a tour that starts shows at once.
    const bool moving = isVisible();
    fromLight_ = drawnSpotlight();
    // Taken from where the card stands now, so a step changed in the middle of a glide continues
    // from there without a jump.
    fromCard_ = QRectF(card_->geometry()).center();
    // Starting an animation that is running does nothing, so it has to be stopped for the new
    // glide to begin at 0.
    transition_->stop();
    // The card's place depends on the overlay's size, so the overlay takes the window's size
    // before the card is placed.
    setGeometry(window_.rect());
    show();
    raise();
    // The new text can change the card's height. placeCard centres by the card's size, so the size
    // must be settled first.
    card_->adjustSize();
    if (moving) {
        transition_->start();
    } else {
        placeCard(cardCentre());
    }
    // Lets the keyboard move the tour on without a click.
    forward_->setFocus();
    update();
}

QPointF GuidedTourOverlay::cardCentre() const { return GuidedTour::cardCentre(QSizeF(size()), spotlight()); }

// Turns a centre into the top left corner that move() wants: a centre at x = 438 puts the 340-wide
// card at 268.
void GuidedTourOverlay::placeCard(QPointF centre) {
    card_->move(QPoint(qRound(centre.x() - card_->width() / 2.0), qRound(centre.y() - card_->height() / 2.0)));
}

std::optional<QRectF> GuidedTourOverlay::drawnSpotlight() const {
    const auto light = spotlight();
    if (transition_->state() != QAbstractAnimation::Running || !light || !fromLight_) return light;
    return between(*fromLight_, *light, transition_->currentValue().toDouble());
}

void GuidedTourOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto light = drawnSpotlight();
    QPainterPath scrim;
    // Under the odd-even rule the area inside both shapes counts as outside, which cuts the
    // spotlight out of the scrim.
    scrim.setFillRule(Qt::OddEvenFill);
    scrim.addRect(QRectF(rect()));
    if (light) scrim.addRoundedRect(*light, 9, 9);
    painter.fillPath(scrim, QColor(0, 0, 0, qRound(0.66 * 255)));
    if (!light) return;
    // The glow: the ring drawn wider and fainter underneath, then the ring itself.
    for (int width = 10; width > 2; width -= 2) {
        // Widths 10, 8, 6 and 4 get opacities of 0.11, 0.14, 0.18 and 0.28, so the overlapping
        // strokes grow stronger towards the ring.
        painter.setPen(QPen(Color::withOpacity(Color::fwAccent(), 0.55 * 2.0 / width), width));
        painter.drawRoundedRect(*light, 9, 9);
    }
    painter.setPen(QPen(Color::fwAccent(), 2));
    painter.drawRoundedRect(*light, 9, 9);
}

void GuidedTourOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
    tour_.next();
}

// Only watches: the result comes from the base class, so the window still handles the event
// itself. While no step is shown, nothing is moved.
bool GuidedTourOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) &&
        tour_.current()) {
        transition_->stop();
        setGeometry(window_.rect());
        placeCard(cardCentre());
        update();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace fw
