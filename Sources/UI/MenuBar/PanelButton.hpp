// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <functional>
#include <string>

namespace fw {

/// A plain button of the panels: a symbol and/or a text in one colour, optionally inside a circle or a
/// rounded outline; no bezel. It brightens a little under the pointer. A click calls `onClick`; the
/// owner sets the new look.
/// Thread: GUI thread.
class PanelButton final : public QAbstractButton {
public:
    enum class Border { none, circle, rounded };

    struct Look {
        std::string symbol;
        /// The symbol's height in points.
        double symbolSize = 11;
        /// Degrees about the symbol's centre.
        double symbolRotation = 0;
        QColor color;
        QString text;
        /// The symbol after the text (a menu's indicator) rather than before it.
        bool symbolAfterText = false;
        QFont font;
        Border border = Border::none;
        QColor borderColor;
        double borderWidth = 1;
        /// Corner radius of the rounded outline.
        double radius = 5;
        /// Filled inside the outline; none when invalid.
        QColor fill;
        QString toolTip;
    };

    PanelButton(Look look, std::function<void()> onClick, QWidget* parent = nullptr);

    void setLook(Look look);
    const Look& look() const noexcept { return look_; }

    /// The symbol and the text side by side with 5 points between them.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Look look_;
    bool hovered_ = false;
};

}  // namespace fw
