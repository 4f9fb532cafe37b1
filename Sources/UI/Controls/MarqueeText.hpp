// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/RepeatingTimer.hpp"
#include "Foundation/Time.hpp"

namespace fw {

class RepeatingTimer;

/// A one-line title cut off hard at the edge of its space. While the pointer rests on it and it is more
/// than one point too wide, it runs as an endless ticker: it rests 1.2 s, then moves left at `speed`
/// points per second until its second copy (after a dot) stands where the first began, and starts
/// again. The place follows from the time since the pointer came, redrawn at most every 0.05 s and not
/// at all while no window of the program is visible. A text beyond StoredName::maxCharacters shows its
/// beginning and "…": no text of any length costs more to measure or draw.
/// Thread: GUI thread.
class MarqueeText final : public QWidget {
public:
    static constexpr double gap = 10;
    static constexpr double dotSize = 3;
    static constexpr double rest = 1.2;

    MarqueeText(std::string text, QFont font, QColor color, double speed, QWidget* parent = nullptr);
    ~MarqueeText() override;

    void setText(std::string text);
    void setColor(QColor color);
    /// What is shown: the text, or its beginning and "…".
    const std::string& text() const noexcept { return text_; }

    /// How far the ticker has moved left after `elapsed` seconds of hovering; none while the title
    /// does not scroll (it fits, is not measured yet, or is not hovered).
    static std::optional<double> offset(double textWidth, double containerWidth, bool hovering, double elapsed,
                                        double speed);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double textWidth() const { return width_; }
    void followScrolling();
    /// What is shown of `text`, measured once.
    void take(std::string_view text);

    /// The shown text: the given one, or its beginning and "…".
    std::string text_;
    double width_ = 0;
    QFont font_;
    QColor color_;
    double speed_;
    bool hovering_ = false;
    MonoTime startDate_;
    std::unique_ptr<RepeatingTimer> timeline_;
};

}  // namespace fw
