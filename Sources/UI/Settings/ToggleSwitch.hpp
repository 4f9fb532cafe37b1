// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>

namespace fw {

/// An on/off switch: a pill that fills with the accent colour when on. Checkable; `clicked(bool)` is
/// the user's change, `toggled` also follows changes made in code.
/// Thread: GUI thread.
class ToggleSwitch final : public QAbstractButton {
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

}  // namespace fw
