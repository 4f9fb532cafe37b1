// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace fw {

class WindowVisibility;

/// The main window's content: the graph view while a regular window of the program is visible, else
/// a clear placeholder of at least 900 × 520 points. The graph view, with its meters and timers, is
/// made anew each time a window becomes visible and dropped when none is.
/// Thread: GUI thread.
class MainWindowGate final : public QWidget {
public:
    using GraphViewFactory = std::function<std::unique_ptr<QWidget>()>;

    static constexpr QSize minimumPlaceholderSize{900, 520};

    MainWindowGate(WindowVisibility& windows, GraphViewFactory makeGraphView, QWidget* parent = nullptr);

    /// The graph view while it is shown.
    QWidget* graphView() const { return graphView_.data(); }

private:
    void follow(bool visible);

    GraphViewFactory makeGraphView_;
    QPointer<QWidget> graphView_;
};

}  // namespace fw
