// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QSize>

namespace fw {

/// A round colour swatch; a ring marks the selected one. As a colour well it is a framed rounded
/// rectangle instead.
class AccentSwatch final : public QAbstractButton {
public:
    enum class Shape { swatch, well };

    AccentSwatch(QColor color, Shape shape = Shape::swatch, QWidget* parent = nullptr);

    void setSelected(bool selected);
    void setColor(const QColor& color);
    const QColor& color() const noexcept { return color_; }
    bool isSelected() const noexcept { return selected_; }
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    Shape shape_;
    bool selected_ = false;
};

}  // namespace fw
