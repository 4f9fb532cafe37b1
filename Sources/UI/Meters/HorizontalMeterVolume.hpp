// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <functional>

namespace fw {

/// A single horizontal meter-fader: the level in grey and, while on, in the traffic-light gradient
/// shortened by the colour scale, with the accent volume line; clipped to corners of radius 3. A drag
/// reports the pointer's place across the width, the wheel 0.006 per unit, a double click asks to
/// reset; all only while enabled.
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
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void setFrac(double position);

    Model model_;
};

}  // namespace fw
