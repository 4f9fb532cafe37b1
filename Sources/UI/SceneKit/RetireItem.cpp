// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/RetireItem.hpp"

#include <QGraphicsObject>
#include <QGraphicsScene>

#include "Foundation/DispatchQueue.hpp"

namespace fw {

// Picks the deferred deletion by item type: a QGraphicsObject goes through deleteLater(), and a
// plain item, which has none, through a block on the main queue; null is ignored.
void retireItem(QGraphicsItem* item) {
    if (!item) return;
    item->hide();
    if (auto* object = dynamic_cast<QGraphicsObject*>(item)) {
        object->deleteLater();
        return;
    }
    if (QGraphicsScene* scene = item->scene()) scene->removeItem(item);
    DispatchQueue::main().async([item] { delete item; });
}

}  // namespace fw
