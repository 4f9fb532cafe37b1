// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Menus/NativeContextMenuHostView.hpp"

#include <QMouseEvent>

namespace fw {

// Sends presses to the two replaceable callbacks and passes each menu from the provider's
// unique_ptr to Qt, which deletes it on closing.
NativeContextMenuHostView::NativeContextMenuHostView(QWidget* parent) : QWidget(parent) {}

void NativeContextMenuHostView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) {
        primaryAction();
        return;
    }
    if (event->button() != Qt::RightButton) return;
    std::unique_ptr<QMenu> menu = menuProvider();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    openMenu_ = menu.get();
    // popup returns while the menu is still open, so the unique_ptr must let go here or it would
    // delete the menu at once.
    menu.release()->popup(event->globalPosition().toPoint());
}

}  // namespace fw
