// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace fw {

class WindowVisibility;

/// The main window's content: the graph view while a regular window of the program is open, else a
/// clear placeholder of at least 900 × 520 points. The graph view, with its meters and timers, is made
/// anew each time a window opens and dropped when every one is hidden, closed or minimised. A window
/// that others cover whole keeps it, with all the user set in it: its meters and animations pause
/// while nothing of the program shows (WindowVisibility::hasVisibleWindow).
/// Thread: GUI thread.
class MainWindowGate final : public QWidget {
public:
    using GraphViewFactory = std::function<std::unique_ptr<QWidget>()>;

    static constexpr QSize minimumPlaceholderSize{900, 520};

    MainWindowGate(WindowVisibility& windows, GraphViewFactory makeGraphView, QWidget* parent = nullptr);

    /// The graph view while it is shown.
    QWidget* graphView() const { return graphView_.data(); }

private:
    void follow(bool open);

    GraphViewFactory makeGraphView_;
    QPointer<QWidget> graphView_;
};

}  // namespace fw
