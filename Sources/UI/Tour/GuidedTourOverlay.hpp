// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <optional>

#include "Foundation/Subscription.hpp"

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace fw {

class GuidedTour;

/// Lies over the whole of the window it is given while the tour runs: darkens everything but the current
/// step's target, rings the target in the accent colour and shows the step's card beside it. A click
/// anywhere but on the card moves on; nothing under the overlay gets clicks meanwhile. Follows the
/// window's size and the targets' places.
/// Thread: main queue.
class GuidedTourOverlay final : public QWidget {
public:
    GuidedTourOverlay(GuidedTour& tour, QWidget& window);

    /// The spotlight of the step being shown, in the overlay's coordinates (for tests).
    std::optional<QRectF> spotlight() const;
    QWidget& card() const { return *card_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    /// Where the card's centre belongs for the current step.
    QPointF cardCentre() const;
    void placeCard(QPointF centre);
    /// The spotlight as drawn: between the last step's and this one's while the change is animated.
    std::optional<QRectF> drawnSpotlight() const;

    GuidedTour& tour_;
    QWidget& window_;
    QWidget* card_;
    QLabel* title_;
    QLabel* counter_;
    QLabel* body_;
    QPushButton* back_;
    QPushButton* forward_;
    /// Runs from 0 to 1 over the change from one step to the next.
    QVariantAnimation* transition_;
    std::optional<QRectF> fromLight_;
    QPointF fromCard_;
    Subscription stepChanged_;
};

}  // namespace fw
