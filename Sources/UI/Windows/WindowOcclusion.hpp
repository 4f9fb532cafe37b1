// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QObject>
#include <map>
#include <memory>

class QSocketNotifier;
class QWindow;

namespace fw {

/// Whether the window system reports a window of ours wholly covered by others. Qt tells only whether a
/// window is mapped (QWindow::isExposed stays true under a cover on X11); the X server tells each window's
/// visibility — unobscured, partly or fully obscured — to a client that asks for it. This asks on a
/// connection of its own, so that the event masks Qt keeps on its windows stay as they are, and reads
/// the answers on the GUI thread as they come. Where the platform cannot tell (offscreen, Wayland, an X
/// desktop that composites, which reports every window unobscured), no window is ever covered.
/// Thread: GUI thread.
class WindowOcclusion final : public QObject {
    Q_OBJECT

public:
    /// Follows the X server's reports under the xcb platform; reports no cover on any other.
    WindowOcclusion();
    ~WindowOcclusion() override;

    /// Whether covers can be told at all on this platform.
    bool isAvailable() const noexcept { return connection_ != nullptr; }
    /// Starts following the window, a top-level one that has its native window; again is nothing.
    void watch(const QWindow& window);
    /// The window system's last report for the window: wholly covered by other windows.
    bool isCovered(const QWindow& window) const;

Q_SIGNALS:
    /// A watched window became covered or uncovered.
    void coveredChanged();

private:
    struct Connection;
    void readEvents();

    std::unique_ptr<Connection> connection_;
    QSocketNotifier* notifier_ = nullptr;
    /// Every watched native window and whether it is covered now.
    std::map<unsigned long long, bool> covered_;
};

}  // namespace fw
