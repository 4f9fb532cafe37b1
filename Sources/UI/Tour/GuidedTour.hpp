// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Signal.hpp"

namespace fw {

/// The elements of the main window a step of the tour can point at.
enum class TourTarget { deviceList, driverBadge, viewMode, refresh, transportAB, addSource, addChain, addOutput };

std::string_view toRaw(TourTarget target);
std::optional<TourTarget> tourTargetFromRaw(std::string_view raw);

struct TourStep {
    TourTarget target;
    std::string title;
    std::string text;
};

/// The guided tour through the main window: eight steps, each pointing at one element. No step means
/// the tour is not running; setting step 0 starts it. Keeps nothing between runs.
/// Thread: main queue.
class GuidedTour {
public:
    static GuidedTour& shared();

    /// The texts are localised when the tour is made.
    GuidedTour();

    std::optional<int> stepIndex() const { return stepIndex_; }
    void setStepIndex(std::optional<int> index);
    const std::vector<TourStep>& steps() const { return steps_; }
    /// The step being shown, or nothing.
    const TourStep* current() const;
    /// One step on; after the last the tour ends. Nothing while it is not running.
    void next();
    /// One step back; nothing on the first step or while it is not running.
    void back();

    /// After every change of the step index (also to and from none).
    Signal<> stepChanged;

    // Where the overlay puts things, in its own coordinates.
    /// The target's bounds grown by 7 on every side.
    static QRectF spotlight(const QRectF& target);
    /// The centre of the 340-wide step card: below, above, right of or left of the spotlight, in that
    /// order of preference, else in the middle; kept inside the overlay.
    static QPointF cardCentre(QSizeF overlay, std::optional<QRectF> spotlight);
    /// "3/8".
    static std::string counter(int index, int count);

private:
    std::optional<int> stepIndex_;
    std::vector<TourStep> steps_;
};

}  // namespace fw
