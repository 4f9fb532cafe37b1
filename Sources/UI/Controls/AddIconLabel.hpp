// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>

namespace fw {

/// The "+" of the add menus: a filled plus in a circle in the accent, `size` points, no margin.
/// Thread: GUI thread.
class AddIconLabel final : public QWidget {
public:
    explicit AddIconLabel(double size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
};

}  // namespace fw
