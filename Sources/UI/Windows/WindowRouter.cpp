// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Windows/WindowRouter.hpp"

namespace fw {

// Builds windows on demand from registered factories and follows them through QPointers, which
// turn null once a closed window has deleted itself. Windows still alive are deleted with the
// router.
WindowRouter::~WindowRouter() {
    for (auto& [id, window] : windows_) delete window.data();
}

void WindowRouter::registerScene(std::string id, Factory factory) { factories_[std::move(id)] = std::move(factory); }

QWidget* WindowRouter::open(const std::string& id) {
    QWidget* window = this->window(id);
    if (!window) {
        const auto factory = factories_.find(id);
        if (factory == factories_.end()) return nullptr;
        window = factory->second().release();
        // The unique_ptr has let go of the window, so closing it must delete it.
        window->setAttribute(Qt::WA_DeleteOnClose);
        windows_[id] = window;
    }
    // A plain show() would leave a minimised window minimised.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QWidget* WindowRouter::window(const std::string& id) const {
    const auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.data();
}

}  // namespace fw
