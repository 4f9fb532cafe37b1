// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/MainWindowGate.hpp"

#include <QVBoxLayout>

#include "UI/Windows/WindowVisibility.hpp"

namespace fw {

// Swaps the graph view in and out as the open-window state changes: the constructor prepares an
// empty layout and connects the signal, then calls follow itself so that a window already open
// gets its view.
MainWindowGate::MainWindowGate(WindowVisibility& windows, GraphViewFactory makeGraphView, QWidget* parent)
    : QWidget(parent), makeGraphView_(std::move(makeGraphView)) {
    setMinimumSize(minimumPlaceholderSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&windows, &WindowVisibility::hasOpenWindowChanged, this, [this](bool open) { follow(open); });
    follow(windows.hasOpenWindow());
}

void MainWindowGate::follow(bool open) {
    if (open == static_cast<bool>(graphView_)) return;
    if (!open) {
        // Deletion clears the QPointer and leaves the layout, so the next opening builds afresh.
        delete graphView_.data();
        return;
    }
    graphView_ = makeGraphView_().release();
    layout()->addWidget(graphView_);
}

}  // namespace fw
