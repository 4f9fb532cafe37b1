// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace fw {

/// The flow graph's small zoom control in the viewport's corner: zoom out, the zoom in percent, zoom
/// in, fit to the width, and the view lock. Shows what it is given; the buttons call the host.
/// Thread: GUI thread.
class GraphZoomBar final : public QWidget {
public:
    struct Actions {
        std::function<void(int delta)> step;
        std::function<void()> fit;
        std::function<void()> toggleLock;
    };

    explicit GraphZoomBar(Actions actions, QWidget* parent = nullptr);

    void show(double zoom, bool autoFit, bool locked);

    QToolButton* zoomOutButton() const noexcept { return out_; }
    QToolButton* zoomInButton() const noexcept { return in_; }
    QToolButton* fitButton() const noexcept { return fit_; }
    QToolButton* lockButton() const noexcept { return lock_; }
    QString percentText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Actions actions_;
    QToolButton* out_;
    QLabel* percent_;
    QToolButton* in_;
    QToolButton* fit_;
    QToolButton* lock_;
};

}  // namespace fw
