// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>
#include <functional>

namespace fw {

/// The sidebar's settings button: a dark 36-point disc with a ring and the gear, which turns by 30°
/// and lights the ring in the accent while hovered (eased over 0.15 s). A click opens the settings.
/// Thread: GUI thread.
class AppGearMenu final : public QAbstractButton {
public:
    explicit AppGearMenu(std::function<void()> openSettings, QWidget* parent = nullptr);

    bool isHovering() const noexcept { return hovering_; }
    /// 0 (not hovered) … 1 (hovered), eased.
    double hoverAmount() const { return hover_.currentValue().toDouble(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);

    bool hovering_ = false;
    QVariantAnimation hover_;
};

}  // namespace fw
