// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Layout/GraphFlowLayout.hpp"

namespace fw::GraphFlowLayout {

SourceGroupRects sourceGroup(GraphPoint origin, int memberCount, bool collapsed, bool vertical, GraphSize card) {
    const double across = vertical ? card.width : card.height;
    const double pad = collapsed ? 0 : groupPadding;
    const int members = collapsed ? 0 : memberCount;
    const double alongSlots = pad + groupCard + members * (memberSpacing + across) + pad;
    const double alongFlow = pad + (vertical ? card.height : card.width) + pad;
    SourceGroupRects rects;
    rects.box = vertical ? GraphRect{origin.x, origin.y - pad, alongSlots, alongFlow}
                         : GraphRect{origin.x - pad, origin.y, alongFlow, alongSlots};
    rects.card = {rects.box.x + pad, rects.box.y + pad};
    for (int k = 0; k < members; ++k) {
        const double offset = groupCard + memberSpacing + k * (across + memberSpacing);
        rects.members.push_back(vertical ? GraphPoint{rects.card.x + offset, rects.card.y}
                                         : GraphPoint{rects.card.x, rects.card.y + offset});
    }
    const double thickness = collapsed ? groupCard : groupStrip;
    rects.strip = vertical ? GraphRect{rects.box.x, rects.box.y, thickness, rects.box.height}
                           : GraphRect{rects.box.x, rects.box.y, rects.box.width, thickness};
    return rects;
}

}  // namespace fw::GraphFlowLayout
