// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>

namespace fw {

/// A rounded card on the cell colour with a faint accent outline and a soft shadow.
class SheetCard : public QWidget {
public:
    explicit SheetCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace fw
