// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Pane/GroupPortStrip.hpp"

#include "UI/SceneKit/GraphQt.hpp"

namespace fw {

// Puts all members on the strip's centre if it is their anchor, and enters its scene rect as their
// zone either way.
void GroupPortStrip::publishPorts(PortPrefs& prefs) const {
    const GraphRect zone = fromQt(sceneBoundingRect());
    if (anchor_) prefs.addPorts(ids_, fromQt(mapToScene(rect_.center())), 0);
    prefs.addZones(ids_, zone);
}

}  // namespace fw
