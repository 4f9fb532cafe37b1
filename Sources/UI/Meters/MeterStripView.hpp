// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "UI/Meters/MeterBarLayout.hpp"
#include "UI/Meters/MeterStrip.hpp"

namespace fw {

/// A volume fader laid over a level meter — the one element every fader of the program is made of.
/// The vertical stack has one bar per channel side by side and a horizontal volume line; the
/// horizontal stack one row per channel (36 points tall together) and a vertical line. A press sets
/// the position under the pointer and a drag follows it (in split mode for the channel under the
/// pointer at the press; Option at the press asks the owner to switch split mode first); a double
/// click then asks to reset; the wheel moves the position by 0.006 per unit. The strip only reports
/// positions (a drag's as it goes and once when let go, for an owner that tells them apart); the owner
/// builds it again with the new ones.
/// Thread: GUI thread.
class MeterStripView : public QWidget {
public:
    enum class Orientation { vertical, horizontal };

    void setModel(MeterStripModel model);
    const MeterStripModel& model() const noexcept { return model_; }

protected:
    MeterStripView(Orientation orientation, MeterStripModel model, QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    /// What the strip draws at its size: each bar with its origin and label, and the shared line.
    struct Picture {
        std::vector<std::pair<MeterBarLayout::Bar, QPointF>> bars;
        std::vector<std::optional<std::string>> labels;
        std::optional<MeterStrip::SharedLine> line;
    };
    Picture picture() const;
    /// The picture of the model at the present size, worked out again only when either changed.
    const Picture& current() const;
    /// The part of the strip whose pixels differ between two pictures of it.
    QRegion changedArea(const Picture& a, const Picture& b) const;

    void press(QPointF point, bool optionHeld);
    /// Ends the running drag, handing its last position to onCommit.
    void endDrag();
    void dragTo(QPointF point);
    void scroll(double amount, QPointF pointFromBottom);
    void setFrac(double position, std::optional<int> channel);
    std::optional<int> channelAt(QPointF point) const;
    double positionAt(QPointF point) const;

    Orientation orientation_;
    MeterStripModel model_;
    // The last picture and the size it was worked out for: a meter tick compares against it and the
    // paint that follows draws it.
    mutable std::optional<Picture> shown_;
    mutable QSize shownSize_;
    // The running drag and the position it reached.
    bool dragging_ = false;
    std::optional<int> dragChannel_;
    std::optional<double> dragPosition_;
};

/// The vertical stack, `width` points wide, as tall as its parent makes it.
class MeterVolumeStack final : public MeterStripView {
public:
    MeterVolumeStack(MeterStripModel model, double width, QWidget* parent = nullptr);
};

/// The horizontal stack, 36 points tall, as wide as its parent makes it.
class HorizontalMeterVolumeStack final : public MeterStripView {
public:
    explicit HorizontalMeterVolumeStack(MeterStripModel model, QWidget* parent = nullptr);
};

}  // namespace fw
