// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>

#include "Foundation/Subscription.hpp"

class QVBoxLayout;

namespace fw {

class DevicesStore;

/// The graph window's view as far as it is built: each time it comes on screen it starts the device
/// store's permission-and-refresh pass, which resumes the patches that were running. Until the graph
/// pane exists it shows the patches by name with their running state, under the mark in the accent.
/// Thread: GUI thread.
class NodeGraphView final : public QWidget {
public:
    explicit NodeGraphView(DevicesStore& devices, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildRows();
    void showAccent();

    DevicesStore& devices_;
    QWidget* mark_;
    QVBoxLayout* rows_;
    Subscription changed_;
    Subscription accent_;
};

}  // namespace fw
