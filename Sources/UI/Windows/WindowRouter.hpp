// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace fw {

/// Opens the program's windows by scene id ("main", "onboarding", "streamerPult", …): makes the
/// scene's window when it has none, else shows and raises the one it has. A window that is closed is
/// deleted with its content, so the next open makes it anew.
/// Thread: GUI thread.
class WindowRouter {
public:
    using Factory = std::function<std::unique_ptr<QWidget>()>;

    WindowRouter() = default;
    ~WindowRouter();
    WindowRouter(const WindowRouter&) = delete;
    WindowRouter& operator=(const WindowRouter&) = delete;

    void registerScene(std::string id, Factory factory);
    bool hasScene(const std::string& id) const { return factories_.contains(id); }

    /// The scene's window, shown, restored and raised; null for a scene not registered.
    QWidget* open(const std::string& id);
    /// The scene's window while it exists.
    QWidget* window(const std::string& id) const;

private:
    std::map<std::string, Factory> factories_;
    std::map<std::string, QPointer<QWidget>> windows_;
};

}  // namespace fw
