// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

namespace fw {

/// A single horizontal meter-fader: the level in grey and, while on, in the traffic-light gradient
/// shortened by the colour scale, with the accent volume line; clipped to corners of radius 3. A drag
/// reports the pointer's place across the width, the wheel 0.006 per unit, a double click asks to
/// reset; all only while enabled. An owner that sets onCommit gets a press and its drag as one gesture,
/// as the meter strip hands them out.
/// Thread: GUI thread.
class HorizontalMeterVolume final : public QWidget {
public:
    struct Model {
        float level = 0;
        bool on = true;
        double lineFrac = 0;
        double colorScale = 1;
        bool enabled = true;
        std::function<void(double position)> onSetFrac;
        std::function<void()> onResetVolume;
        /// When set, each place of a drag goes to onSetFrac to be heard and the one it is let go at to
        /// onCommit, once; a wheel step goes to onCommit alone, and a double click only asks to reset.
        std::function<void(double position)> onCommit;
        /// A gesture cut short, the bar hidden while held: what onSetFrac handed out is to be dropped.
        std::function<void()> onCancel;
    };

    explicit HorizontalMeterVolume(Model model, QWidget* parent = nullptr);
    void setModel(Model model);
    const Model& model() const noexcept { return model_; }

    /// The grey level's and the coloured part's share of the width.
    static double levelFraction(const Model& model);
    static double colorFraction(const Model& model);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setFrac(double position);
    double positionAt(QPointF point) const;

    Model model_;
    // The place the running drag reached; nothing between gestures.
    std::optional<double> dragPosition_;
};

}  // namespace fw
