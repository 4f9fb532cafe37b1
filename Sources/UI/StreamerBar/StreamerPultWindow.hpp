// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>

namespace fw {

class DevicesStore;
class StreamerBar;

/// The floating window "Stream-Pult": the stream bar, at least 640 points wide, on a dark radial
/// gradient, above the other windows; its size follows the bar. It first appears at 85 % across and
/// 90 % down the screen.
/// Thread: GUI thread.
class StreamerPultWindow final : public QWidget {
public:
    static constexpr int minimumWidth = 640;

    explicit StreamerPultWindow(DevicesStore& devices, QWidget* parent = nullptr);

    StreamerBar& bar() noexcept { return *bar_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    StreamerBar* bar_;
    bool placed_ = false;
};

}  // namespace fw
