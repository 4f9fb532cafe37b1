// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace fw {

/// An invisible area laid over a row's icon: a left click runs the primary action and goes no
/// further; a right click opens the menu the provider makes, as a context menu at the pointer.
/// Thread: GUI thread.
class NativeContextMenuHostView : public QWidget {
public:
    explicit NativeContextMenuHostView(QWidget* parent = nullptr);

    std::function<std::unique_ptr<QMenu>()> menuProvider = [] { return std::make_unique<QMenu>(); };
    std::function<void()> primaryAction = [] {};

    /// The menu last opened while it is open.
    QMenu* openMenu() const { return openMenu_.data(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<QMenu> openMenu_;
};

}  // namespace fw
