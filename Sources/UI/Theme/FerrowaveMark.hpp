// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>

namespace fw {

/// The product mark in a `size` × `size` square, in the foreground colour of its surroundings (the
/// palette's window text). Hidden from accessibility.
/// Thread: GUI thread.
class FerrowaveMark final : public QWidget {
public:
    explicit FerrowaveMark(double size, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
};

}  // namespace fw
