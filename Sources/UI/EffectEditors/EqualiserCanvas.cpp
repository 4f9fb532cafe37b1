// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/EffectEditors/EqualiserCanvas.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <array>
#include <functional>
#include <cmath>

#include "UI/Controls/ScrollWheelCatcher.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

namespace Rules = EqualiserRules;

namespace {

// Used both for the clip of the cached layers and for the side margins of the spectrum, so the two
// change together.
constexpr double cornerRadius = 6;
const QColor gridColor = Color::withOpacity(Qt::white, 0.06);

QPointF toQt(Rules::Point point) { return {point.x, point.y}; }
Rules::Point fromQt(QPointF point) { return {point.x(), point.y()}; }

/// Text with its leading edge at `x` and its vertical centre at `centreY`.
void drawTextAt(QPainter& painter, const QFontMetricsF& metrics, double x, double centreY, const QString& text) {
    // drawText() takes the baseline, not the centre. With an ascent of 8 and a descent of 2 the
    // baseline lies 3 below centreY, and the text spans from 5 above it to 5 below.
    painter.drawText(QPointF(x, centreY + (metrics.ascent() - metrics.descent()) / 2), text);
}

/// The "+" in the canvas's top-right corner.
class AddBandButton final : public QAbstractButton {
public:
    explicit AddBandButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(28, 26);
        setCursor(Qt::PointingHandCursor);
        setToolTip(uiText("Band hinzufügen (oder Doppelklick in die Kurve)"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) painter.setOpacity(0.4);
        const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Color::withOpacity(Qt::white, 0.12), 1));
        painter.setBrush(Color::withOpacity(Qt::black, 0.4));
        painter.drawRoundedRect(plate, 5, 5);
        // Centres the 12-point symbol on the 28 by 26 button: (28 - 12) / 2 = 8 and (26 - 12) / 2
        // = 7.
        Symbols::paint(painter, QRectF(8, 7, 12, 12), "plus", Color::fwPaper());
    }
};

}  // namespace

const QColor& equaliserBandColor(int index) {
    static const std::array<QColor, 8> colors{
        QColor::fromRgbF(0.49f, 0.23f, 0.93f), QColor::fromRgbF(0.13f, 0.83f, 0.93f),
        QColor::fromRgbF(0.20f, 0.83f, 0.60f), QColor::fromRgbF(0.98f, 0.75f, 0.14f),
        QColor::fromRgbF(0.96f, 0.45f, 0.71f), QColor::fromRgbF(0.38f, 0.65f, 0.98f),
        QColor::fromRgbF(0.64f, 0.90f, 0.21f), QColor::fromRgbF(0.97f, 0.44f, 0.44f)};
    // The double modulo keeps negative indices in range: -1 % 8 is -1, plus 8 gives 7. Index 8
    // wraps to 0, so a ninth band would share the first one's colour. The reference stays valid
    // because the array is static.
    return colors[static_cast<std::size_t>(((index % 8) + 8) % 8)];
}

EqualiserCanvas::EqualiserCanvas(Rules::Editing& editing, std::function<void()> edited, QWidget* parent)
    : QWidget(parent), editing_(editing), edited_(std::move(edited)), add_(new AddBandButton(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The new band starts at 1000 Hz with 0 dB gain. If addBand() refuses, nothing is repainted or
    // reported.
    connect(add_, &QAbstractButton::clicked, this, [this] {
        if (editing_.addBand(1000, 0)) changed();
    });
}

void EqualiserCanvas::setSpectrum(const std::vector<float>& values) {
    // An exact comparison. A vector holding a NaN never equals itself, so such values repaint each
    // time.
    if (values == spectrum_) return;
    spectrum_ = values;
    update();
}

// Doesn't call edited_, so a change made elsewhere isn't reported back to its source. The curves
// need no explicit reset, as curves() compares the bands at the next paint.
void EqualiserCanvas::bandsChanged() {
    add_->setEnabled(editing_.canAdd());
    update();
}

// The end of each gesture that edits: the canvas brings itself up to date first, then the owner is
// told.
void EqualiserCanvas::changed() {
    bandsChanged();
    if (edited_) edited_();
}

void EqualiserCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps the button 10 points from the top and right edges; at a width of 600 its x is 600 - 10
    // - 28 = 562.
    add_->move(width() - 10 - add_->width(), 10);
}

// --- Gestures ----------------------------------------------------------------------------------------

void EqualiserCanvas::pressAt(QPointF point) {
    // The hit test uses the full widget size, as drawHandle() does, so the handle is found where
    // it is drawn. With no hit, the selection and the bands are left alone here.
    const auto hit = Rules::hitHandle(editing_.bands(), editing_.selected(), fromQt(point), width(), height());
    if (!hit) return;
    // The index is remembered until the left button is released, so the same band follows the
    // pointer even when it passes over other handles.
    dragging_ = hit;
    editing_.drag(*hit, fromQt(point), width(), height());
    changed();
}

void EqualiserCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressAt(event->position());
    // Presses of other buttons are accepted too, so they don't travel on to the parent widget.
    event->accept();
}

// The pointer's own position counts, not its way since the press: a press beside a handle's centre
// moves the band to the pointer at once.
void EqualiserCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    editing_.drag(*dragging_, fromQt(event->position()), width(), height());
    changed();
}

void EqualiserCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_.reset();
}

// The second press of a double click: on a handle it drags as any press, elsewhere it adds a band.
void EqualiserCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF point = event->position();
    // Qt sends this event in place of the second press, so a hit has to start the drag through
    // pressAt() itself. The first press has already gone through mousePressEvent().
    if (Rules::hitHandle(editing_.bands(), editing_.selected(), fromQt(point), width(), height())) {
        pressAt(point);
    } else if (editing_.addBandAt(fromQt(point), width(), height())) {
        changed();
    }
}

void EqualiserCanvas::wheelEvent(QWheelEvent* event) {
    if (!editing_.selectedBand()) {
        event->ignore();  // the views around scroll as usual
        return;
    }
    // The flag is true when the device reports pixel deltas, as trackpads usually do, and false
    // for a wheel that only reports angle steps.
    editing_.scrollQ(scrollAmount(*event).y(), !event->pixelDelta().isNull());
    changed();
    event->accept();
}

// --- Drawing -----------------------------------------------------------------------------------------

const EqualiserCanvas::Curves& EqualiserCanvas::curves(QSizeF size) {
    const auto& bands = editing_.bands();
    const float rate = editing_.sampleRate();
    // The whole band list is compared by value, after the cheaper tests. The first call always
    // builds, because a default QSizeF is -1 by -1 and the size passed in is never negative.
    if (curves_.size == size && curves_.rate == rate && curves_.selected == editing_.selected() &&
        curves_.bands == bands)
        return curves_;
    // layers() compares this number to learn that the curves were rebuilt, so it must rise with
    // each rebuild.
    ++curves_.generation;
    curves_.bands = bands;
    curves_.selected = editing_.selected();
    curves_.size = size;
    curves_.rate = rate;
    const double w = size.width(), h = size.height();

    std::vector<Biquad> sections;
    // Disabled bands get a section as well, so that sections[i] always belongs to bands[i].
    for (const EQBand& band : bands) sections.push_back(makeBiquad(band, rate));
    // Fills sample every third point, the composite every second: the frequencies are worked out once.
    std::vector<std::pair<double, float>> every3, every2;
    for (double x = 0; x <= w; x += 3) every3.emplace_back(x, Rules::frequencyAtX(x, w));
    for (double x = 0; x <= w; x += 2) every2.emplace_back(x, Rules::frequencyAtX(x, w));

    // One path per band, so that the index also gives drawBandFills() the colour and the
    // selection. A disabled band keeps its empty path and is skipped there.
    curves_.fills.assign(bands.size(), QPainterPath());
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (!bands[i].enabled) continue;
        QPainterPath& path = curves_.fills[i];
        // The outline starts and ends at mid-height, so the closed area is what lies between the
        // band's curve and the centre line. The last sample may fall short of the right edge (99
        // for a width of 100); the line to w covers the rest.
        path.moveTo(0, h / 2);
        for (const auto& [x, f] : every3) path.lineTo(x, Rules::yOfGain(sections[i].magnitudeDB(f, rate), h));
        path.lineTo(w, h / 2);
        path.closeSubpath();
    }

    QPainterPath composite;
    for (const auto& [x, f] : every2) {
        // Filters in series multiply their magnitudes, so their decibels add up: +6 dB and -2 dB
        // at one frequency give +4 dB. With no band enabled the sum stays 0 and the curve is flat.
        float sum = 0;
        for (std::size_t i = 0; i < bands.size(); ++i)
            if (bands[i].enabled) sum += sections[i].magnitudeDB(f, rate);
        const QPointF point(x, Rules::yOfGain(sum, h));
        // The first point needs moveTo(), since a lineTo() on an empty path would draw a line from
        // the origin.
        if (composite.elementCount() == 0)
            composite.moveTo(point);
        else
            composite.lineTo(point);
    }
    curves_.composite = composite;
    return curves_;
}

const EqualiserCanvas::Layers& EqualiserCanvas::layers() {
    // The layers draw inside a 1-point inset; handles and gestures use the whole area.
    const QSizeF inner(std::max(0, width() - 2), std::max(0, height() - 2));
    const qreal ratio = devicePixelRatioF();
    // The images are sized in device pixels: a 400 by 200 widget at a ratio of 1.5 needs 600 by
    // 300.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    const QRgb accent = Color::fwAccent().rgba();
    // Has to run before the test below, because it may raise the generation that the test
    // compares.
    const Curves& made = curves(inner);
    if (layers_.generation == made.generation && layers_.accent == accent && layers_.below.size() == pixels &&
        layers_.below.devicePixelRatio() == ratio)
        return layers_;
    layers_.generation = made.generation;
    layers_.accent = accent;
    // Prepares one image and runs the given drawing in it. The rounded clip is set in widget
    // coordinates before the shift by one point; the inset clip is set after it and intersected,
    // so both apply.
    const auto layer = [&](QImage& image, const std::function<void(QPainter&)>& draw) {
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the painter works in the same logical units as the widget.
        image.setDevicePixelRatio(ratio);
        // A new QImage has undefined contents. The upper layer also has to stay transparent
        // wherever the curve isn't, or it would hide the spectrum.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        painter.setClipPath(outline);
        painter.translate(1, 1);
        painter.setClipRect(QRectF(QPointF(0, 0), inner), Qt::IntersectClip);
        draw(painter);
    };
    layer(layers_.below, [&](QPainter& painter) {
        // The offset of -1 undoes the translation, so the rectangle spans the whole widget before
        // the clips trim it.
        painter.fillRect(QRectF(-1, -1, width(), height()), Color::fwStage());
        drawGrid(painter, inner);
        drawBandFills(painter, made);
    });
    layer(layers_.above, [&](QPainter& painter) { drawCompositeCurve(painter, made); });
    return layers_;
}

void EqualiserCanvas::paintEvent(QPaintEvent*) {
    const Layers& drawn = layers();
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), drawn.below);
    painter.setRenderHint(QPainter::Antialiasing);
    // The translation and clip are for the spectrum only. The restore puts the upper layer and the
    // handles back into full widget coordinates.
    painter.save();
    painter.translate(1, 1);
    // The spectrum stays inside the inset, away from the rounded corners' few pixels.
    painter.setClipRect(QRectF(cornerRadius, 0, std::max(0.0, width() - 2 - 2 * cornerRadius), height() - 2));
    drawSpectrum(painter, QSizeF(std::max(0, width() - 2), std::max(0, height() - 2)));
    painter.restore();
    painter.drawImage(QPointF(0, 0), drawn.above);
    // Handles come last, over both layers, in index order: where two overlap, the higher index is
    // on top.
    for (int i = 0; i < static_cast<int>(editing_.bands().size()); ++i) drawHandle(painter, i);
}

void EqualiserCanvas::drawGrid(QPainter& painter, QSizeF size) const {
    const double w = size.width(), h = size.height();
    painter.setPen(QPen(gridColor, 1));
    for (const float f : {30.f, 50.f, 100.f, 200.f, 500.f, 1000.f, 2000.f, 5000.f, 10000.f, 20000.f}) {
        const double x = Rules::xOfFrequency(f, w);
        painter.drawLine(QPointF(x, 0), QPointF(x, h));
    }
    static const QFont font = FerrowaveBrand::mono(8.5);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(Color::withOpacity(Qt::white, 0.35));
    static const std::array<std::pair<float, const char*>, 8> labels{
        {{50.f, "50"}, {100.f, "100"}, {200.f, "200"}, {500.f, "500"}, {1000.f, "1k"}, {2000.f, "2k"},
         {5000.f, "5k"}, {10000.f, "10k"}}};
    for (const auto& [f, text] : labels)
        drawTextAt(painter, metrics, Rules::xOfFrequency(f, w) + 3, h - 9, QString::fromLatin1(text));

    // With the range of 18 dB the lines run from -18 to +18 in steps of 6. The labels further down
    // skip both ends and zero, leaving -12, -6, +6 and +12.
    const int range = static_cast<int>(Rules::dbRange);
    for (int g = -range; g <= range; g += 6) {
        const double y = Rules::yOfGain(static_cast<float>(g), h);
        painter.setPen(g == 0 ? QPen(Color::withOpacity(Qt::white, 0.12), 1) : QPen(gridColor, 0.5));
        painter.drawLine(QPointF(0, y), QPointF(w, y));
    }
    painter.setPen(Color::withOpacity(Qt::white, 0.3));
    for (int g = -range + 6; g < range; g += 6) {
        if (g == 0) continue;
        const double y = Rules::yOfGain(static_cast<float>(g), h);
        drawTextAt(painter, metrics, 5, y - 1, g > 0 ? QStringLiteral("+%1").arg(g) : QString::number(g));
    }
}

void EqualiserCanvas::drawBandFills(QPainter& painter, const Curves& made) const {
    painter.setBrush(Qt::NoBrush);
    for (std::size_t i = 0; i < made.fills.size(); ++i) {
        if (made.fills[i].isEmpty()) continue;
        const bool selected = made.selected == static_cast<int>(i);
        const QColor& color = equaliserBandColor(static_cast<int>(i));
        // Faint fills go without antialiasing (the curves over them are smooth); the selected one keeps it.
        painter.setRenderHint(QPainter::Antialiasing, selected);
        painter.fillPath(made.fills[i], Color::withOpacity(color, selected ? 0.26 : 0.12));
        painter.setRenderHint(QPainter::Antialiasing);
        // Only the selected band gets an outline, which sets it apart from the fainter fills
        // around it.
        if (selected) painter.strokePath(made.fills[i], QPen(Color::withOpacity(color, 0.7), 1));
    }
}

void EqualiserCanvas::drawSpectrum(QPainter& painter, QSizeF size) const {
    const std::size_t n = spectrum_.size();
    // Bin 0 is never drawn, so fewer than two values leave nothing to show.
    if (n < 2) return;
    const double w = size.width(), h = size.height();
    // The n values are spread evenly from 0 Hz up to half the sample rate. At 48000 Hz with 1024
    // values a bin is 48000 / 2048 = 23.4375 Hz wide, and value k sits at k times that.
    const double bin = editing_.sampleRate() / (2.0 * static_cast<double>(n));
    QPainterPath path;
    path.moveTo(0, h);
    for (std::size_t k = 1; k < n; ++k) {
        const double f = static_cast<double>(k) * bin;
        // Skips frequencies outside the range shown. The loop starts at 1 because 0 Hz has no
        // place on a logarithmic axis.
        if (f < Rules::fMin || f > Rules::fMax) continue;
        // A NaN or infinity is drawn as 0, at the bottom edge, so that it can't spoil the whole
        // path.
        const float value = std::isfinite(spectrum_[k]) ? spectrum_[k] : 0.0f;
        path.lineTo(Rules::xOfFrequency(static_cast<float>(f), w), h * (1 - value));
    }
    // Returns to the bottom edge where the path began, so that closing it encloses the area under
    // the spectrum.
    path.lineTo(w, h);
    path.closeSubpath();
    QLinearGradient fill(QPointF(0, 0), QPointF(0, h));
    fill.setColorAt(0, Color::withOpacity(Qt::white, 0.34));
    fill.setColorAt(1, Color::withOpacity(Qt::white, 0.06));
    // The outline drawn over it smooths the fill's edge: the fill itself goes without antialiasing, which
    // costs a fraction at every tick.
    const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(path, fill);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.strokePath(path, QPen(Color::withOpacity(Qt::white, 0.5), 1));
}

void EqualiserCanvas::drawCompositeCurve(QPainter& painter, const Curves& made) const {
    QPen pen(Color::fwAccent(), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.strokePath(made.composite, pen);
}

void EqualiserCanvas::drawHandle(QPainter& painter, int index) const {
    const EQBand& band = editing_.bands()[static_cast<std::size_t>(index)];
    const bool selected = editing_.selected() == index;
    const QPointF centre = toQt(Rules::handleCentre(band, width(), height()));
    const QColor& color = equaliserBandColor(index);
    painter.setPen(Qt::NoPen);
    // The halo goes first so that the handle covers its centre. A selected band keeps it even when
    // it is disabled and its handle is grey.
    if (selected) {
        painter.setBrush(Color::withOpacity(color, 0.25));
        painter.drawEllipse(centre, 15, 15);
    }
    const double radius = selected ? 10 : 8;
    painter.setBrush(band.enabled ? color : Color::withOpacity(Color::fwMuted(), 0.45));
    painter.setPen(QPen(Color::withOpacity(Qt::white, selected ? 0.95 : 0.35), 1.5));
    painter.drawEllipse(centre, radius, radius);

    static const QFont large = FerrowaveBrand::mono(10, QFont::Bold);
    static const QFont small = FerrowaveBrand::mono(8.5, QFont::Bold);
    painter.setFont(selected ? large : small);
    painter.setPen(Color::withOpacity(Qt::black, 0.75));
    // The box is the square around the handle, 20 points wide when selected and 16 otherwise,
    // which centres the number. Numbers shown start at 1, so index 0 reads "1".
    painter.drawText(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), Qt::AlignCenter,
                     QString::number(index + 1));
}

}  // namespace fw
