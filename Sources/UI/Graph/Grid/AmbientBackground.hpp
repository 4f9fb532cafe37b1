// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>

class QPainter;

namespace fw {

/// The dark ground of the graph window behind its sidebar, title bar and graph: the ink colour with
/// black at 34 % over it, to every edge.
/// Thread: GUI thread.
class AmbientBackground final : public QWidget {
public:
    explicit AmbientBackground(QWidget* parent = nullptr);

    static void paint(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace fw
