// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>
#include <optional>
#include <string>

class QPainter;

namespace fw {

class AppIconProvider;

/// The square icon tile of a source: on its tint, the program's icon (inset by 3.5 % of the side) when
/// it is a program with an icon, else its symbol at 0.42 of the side in the paper colour.
/// Thread: GUI thread.
class DeviceIcon final : public QWidget {
public:
    struct Model {
        std::optional<std::string> bundleID;
        std::string sfSymbol;
        QColor tint;
        double size = 40;
    };

    explicit DeviceIcon(Model model, QWidget* parent = nullptr, AppIconProvider* icons = nullptr);

    void setModel(Model model);
    const Model& model() const noexcept { return model_; }
    QSize sizeHint() const override;

    /// Draws what the widget shows into `tile` (its tint, then the program's icon or the symbol).
    static void paint(QPainter& painter, const QRectF& tile, const Model& model, AppIconProvider& icons);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Model model_;
    AppIconProvider& icons_;
};

}  // namespace fw
