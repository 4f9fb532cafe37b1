// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/PanelMenus.hpp"

#include <QMenu>
#include <QWidget>

namespace fw {

// Ownership passes from the pointer to Qt's delete-on-close, because popup() returns while the
// menu is still open.
void popUpMenu(QWidget& anchor, std::unique_ptr<QMenu> menu) {
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(anchor.mapToGlobal(QPoint(0, anchor.height())));
}

}  // namespace fw
