// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Windows/WindowOcclusion.hpp"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>
#include <cstdlib>

namespace fw {

struct WindowOcclusion::Connection {
    xcb_connection_t* xcb = nullptr;
    ~Connection() { xcb_disconnect(xcb); }
};

WindowOcclusion::WindowOcclusion() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    // The display Qt's own connection took: the one the environment names.
    auto connection = std::make_unique<Connection>();
    connection->xcb = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection->xcb)) return;
    connection_ = std::move(connection);
    notifier_ = new QSocketNotifier(static_cast<qintptr>(xcb_get_file_descriptor(connection_->xcb)),
                                    QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

WindowOcclusion::~WindowOcclusion() = default;

void WindowOcclusion::watch(const QWindow& window) {
    if (!connection_) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (id == XCB_WINDOW_NONE || covered_.contains(id)) return;
    // Event masks are the client's own: this one's leaves Qt's on the same window as it is. The
    // structure events tell when the window goes, so that a later one with its number is watched anew.
    const std::uint32_t mask = XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_->xcb, id, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_->xcb);
    // A window starts uncovered: it was mapped on top, and the server reports any cover from here on.
    covered_.emplace(id, false);
}

bool WindowOcclusion::isCovered(const QWindow& window) const {
    if (covered_.empty()) return false;
    const auto found = covered_.find(static_cast<xcb_window_t>(window.winId()));
    return found != covered_.end() && found->second;
}

void WindowOcclusion::readEvents() {
    bool changed = false;
    const auto report = [&](xcb_window_t window, bool covered) {
        const auto found = covered_.find(window);
        if (found == covered_.end() || found->second == covered) return;
        found->second = covered;
        changed = true;
    };
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->xcb)) {
        switch (event->response_type & 0x7F) {
            case XCB_VISIBILITY_NOTIFY: {
                const auto* visibility = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
                report(visibility->window, visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
                break;
            }
            case XCB_UNMAP_NOTIFY:
                // Mapped again, the window is reported anew.
                report(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window, false);
                break;
            case XCB_DESTROY_NOTIFY: {
                const auto window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
                report(window, false);
                covered_.erase(window);
                break;
            }
            default: break;  // the error of a window that went before it was watched: nothing to follow
        }
        std::free(event);
    }
    if (xcb_connection_has_error(connection_->xcb)) {
        // The server is gone: nothing will be told again, so nothing counts as covered.
        notifier_->setEnabled(false);
        for (auto& [window, covered] : covered_) changed = changed || covered;
        covered_.clear();
    }
    if (changed) Q_EMIT coveredChanged();
}

}  // namespace fw
