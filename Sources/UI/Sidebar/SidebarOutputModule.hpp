// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>

namespace fw {

/// A patch row's output tile, 92 × 46 points: "OUTPUT", the master gain in percent and "MASTER",
/// beside the speaker in the state's colour. It only shows; a stopped patch's tile is dimmed.
/// Thread: GUI thread.
class SidebarOutputModule final : public QWidget {
public:
    static constexpr QSize tileSize{92, 46};

    explicit SidebarOutputModule(QWidget* parent = nullptr);

    void setState(float gain, bool muted, bool running);
    /// The value as shown ("79%").
    QString valueText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float gain_ = 1;
    bool muted_ = false;
    bool running_ = false;
};

}  // namespace fw
