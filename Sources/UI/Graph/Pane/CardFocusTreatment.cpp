// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Pane/CardFocusTreatment.hpp"

#include "UI/Graph/Cards/GraphCardShellItem.hpp"

namespace fw {

void showCardFocus(const GraphFocus::Highlight& highlight, const std::vector<FocusedCard>& cards) {
    for (const auto& [card, node, bordered] : cards) {
        if (!card) continue;
        card->setFocusTreatment(highlight.cardOpacity(node), bordered ? highlight.cardFocusLineWidth(node) : 0);
    }
}

}  // namespace fw
