// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Layout/GraphFlowLayout.hpp"

namespace fw::GraphFlowLayout {

SourceGroupRects sourceGroup(GraphPoint origin, int memberCount, bool collapsed, bool vertical, GraphSize card,
                             double slotGap) {
    const double across = vertical ? card.width : card.height;
    const double along = vertical ? card.height : card.width;
    const double pitch = across + slotGap;
    const double pad = collapsed ? 0 : groupPadding;
    const int members = collapsed ? 0 : memberCount;
    // Along the slots from the slot's origin: the card at the end of the group's own slot, member k in
    // the slot k + 1 after it.
    const double cardAt = across - groupCard;
    const double start = cardAt - pad;
    const double end = members > 0 ? members * pitch + across + pad : across;
    const auto at = [&](double slots, double flow) {
        return vertical ? GraphPoint{origin.x + slots, origin.y + flow} : GraphPoint{origin.x + flow, origin.y + slots};
    };
    SourceGroupRects rects;
    const GraphPoint corner = at(start, -pad);
    rects.box = vertical ? GraphRect{corner.x, corner.y, end - start, along + 2 * pad}
                         : GraphRect{corner.x, corner.y, along + 2 * pad, end - start};
    rects.card = at(cardAt, 0);
    for (int k = 0; k < members; ++k) rects.members.push_back(at((k + 1) * pitch, 0));
    const double thickness = collapsed ? groupCard : groupStrip;
    rects.strip = vertical ? GraphRect{rects.box.x, rects.box.y, thickness, rects.box.height}
                           : GraphRect{rects.box.x, rects.box.y, rects.box.width, thickness};
    return rects;
}

}  // namespace fw::GraphFlowLayout
