// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPainterPath>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "UI/EffectEditors/EqualiserRules.hpp"

namespace fw {

/// The colour of band `index`: a colour belongs to a place in the band list, not to a band.
const QColor& equaliserBandColor(int index);

/// The canvas of the equaliser editor: grid, band fills, the spectrum of the signal entering the unit and
/// the composite curve on a log-frequency, ±18 dB area, with a numbered handle per band. Handles drag to
/// the pointer (frequency and gain), a double click outside a handle adds a band, the wheel over the
/// canvas sets the selected band's Q (without a selected band the scroll goes on to the views around).
/// The "+" button in its top-right corner adds a band at 1 kHz. Every gesture is an edit of `editing`,
/// then `edited`. Thread: GUI thread.
class EqualiserCanvas final : public QWidget {
public:
    EqualiserCanvas(EqualiserRules::Editing& editing, std::function<void()> edited, QWidget* parent = nullptr);

    /// Shows `values` (normalised magnitudes, 0 at the bottom, 1 at the top); repaints only when they
    /// differ from those shown.
    void setSpectrum(const std::vector<float>& values);
    const std::vector<float>& spectrum() const noexcept { return spectrum_; }
    QAbstractButton* addButton() const { return add_; }
    /// Called after the bands changed from outside the canvas.
    void bandsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    /// The curves depend on the bands, the selection, the size and the rate only: they are made again
    /// when one of those changes, not on every spectrum tick.
    struct Curves {
        std::vector<EQBand> bands;
        std::optional<int> selected;
        QSizeF size;
        float rate = 0;
        std::vector<QPainterPath> fills;  // one per band; empty for a disabled band
        QPainterPath composite;
        int generation = 0;  // counts the makings
    };
    /// What lies below the spectrum (the stage, the grid, the band fills) and the composite curve above
    /// it, drawn once for the curves, the accent and the pixel ratio; a spectrum tick only blends them.
    struct Layers {
        QImage below, above;
        int generation = -1;
        QRgb accent = 0;
    };

    void pressAt(QPointF point);
    void changed();
    const Curves& curves(QSizeF size);
    const Layers& layers();
    void drawGrid(QPainter& painter, QSizeF size) const;
    void drawBandFills(QPainter& painter, const Curves& curves) const;
    void drawSpectrum(QPainter& painter, QSizeF size) const;
    void drawCompositeCurve(QPainter& painter, const Curves& curves) const;
    void drawHandle(QPainter& painter, int index) const;

    EqualiserRules::Editing& editing_;
    std::function<void()> edited_;
    std::vector<float> spectrum_;
    std::optional<int> dragging_;
    Curves curves_;
    Layers layers_;
    QAbstractButton* add_;
};

}  // namespace fw
