// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QObject>
#include <functional>

namespace fw {

/// A view's redraw from its store at the main queue's next turn, once however often it was asked
/// before: one store operation may tell several changes, and a control must finish its click before its
/// card changes. Nothing runs once the owner is gone.
/// Thread: main queue.
class DeferredRefresh {
public:
    DeferredRefresh(QObject& owner, std::function<void()> refresh)
        : owner_(owner), refresh_(std::move(refresh)) {}

    void schedule();
    bool isPending() const noexcept { return pending_; }

private:
    QObject& owner_;
    std::function<void()> refresh_;
    bool pending_ = false;
};

}  // namespace fw
