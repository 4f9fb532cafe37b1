// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/MainWindowGate.hpp"

#include <QVBoxLayout>

#include "UI/Windows/WindowVisibility.hpp"

namespace fw {

MainWindowGate::MainWindowGate(WindowVisibility& windows, GraphViewFactory makeGraphView, QWidget* parent)
    : QWidget(parent), makeGraphView_(std::move(makeGraphView)) {
    setMinimumSize(minimumPlaceholderSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&windows, &WindowVisibility::hasVisibleWindowChanged, this, [this](bool visible) { follow(visible); });
    follow(windows.hasVisibleWindow());
}

void MainWindowGate::follow(bool visible) {
    if (visible == static_cast<bool>(graphView_)) return;
    if (!visible) {
        delete graphView_.data();
        return;
    }
    graphView_ = makeGraphView_().release();
    layout()->addWidget(graphView_);
}

}  // namespace fw
