// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QMenu>
#include <QPointer>

namespace fw {

/// One colour swatch of the patch-row menu: the colour's disc, with a ring when it is the patch's.
class DeviceColorMenuButton final : public QAbstractButton {
public:
    DeviceColorMenuButton(QColor color, bool current, QWidget* parent);

    /// The menu the swatch sits in; a choice closes it.
    QPointer<QMenu> trackingMenu;

    /// The swatch's picture, 24 × 24 points.
    static QImage swatchImage(const QColor& color, bool current, qreal pixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    bool current_;
};

}  // namespace fw
