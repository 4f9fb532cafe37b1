// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <functional>

namespace fw {

/// The round mute button of a patch row: a dark disc with a ring and the speaker, green and white
/// while the patch runs, red while it runs muted, grey while it is stopped. A click asks the owner to
/// flip the mute, also while the patch is stopped; the owner sets the new state.
/// Thread: GUI thread.
class SidebarMuteButton final : public QAbstractButton {
public:
    SidebarMuteButton(bool muted, bool running, std::function<void()> onToggle, double size = 32,
                      QWidget* parent = nullptr);

    void setState(bool muted, bool running);
    bool isMuted() const noexcept { return muted_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    bool muted_;
    bool running_;
    double size_;
};

}  // namespace fw
