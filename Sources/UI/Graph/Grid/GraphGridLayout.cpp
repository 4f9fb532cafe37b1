// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Grid/GraphGridLayout.hpp"

#include <algorithm>

namespace fw {

// Turns slot numbers into distances along one stage, using the pitch as the common step for place
// and measure. The flow direction picks the axis: slots advance in x for down and in y otherwise.
// Nothing is stored between calls, so results depend only on the two fields and the arguments.
double GraphGridLayout::pitch(GraphCardDensity density) const {
    const GraphSize card = GraphCardMetrics::cardSize(density);
    return (flowDirection == GraphFlowDirection::down ? card.width : card.height) + gridGap;
}

GraphPoint GraphGridLayout::place(GraphPoint origin, double slot, GraphCardDensity density) const {
    const double offset = slot * pitch(density);
    return flowDirection == GraphFlowDirection::down ? GraphPoint{origin.x + offset, origin.y}
                                                     : GraphPoint{origin.x, origin.y + offset};
}

GraphSize GraphGridLayout::measure(std::span<const Card> cards, GraphCardDensity density,
                                   GraphSize proposal) const {
    const double p = pitch(density);
    double along = 0, across = 0;
    const bool down = flowDirection == GraphFlowDirection::down;
    for (const Card& card : cards) {
        // With a pitch of 396, a card 360 wide in slot 2 reaches 2 × 396 + 360 = 1152. Empty slots
        // before it count, a gap after it doesn't.
        along = std::max(along, card.slot * p + (down ? card.size.width : card.size.height));
        across = std::max(across, down ? card.size.height : card.size.width);
    }
    const GraphSize natural = down ? GraphSize{along, across} : GraphSize{across, along};
    return {std::max(natural.width, proposal.width), std::max(natural.height, proposal.height)};
}

}  // namespace fw
