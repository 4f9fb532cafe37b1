// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Pane/CardFocusTreatment.hpp"

#include "UI/SceneKit/Cards/GraphCardShellItem.hpp"

namespace fw {

// Passes each listed card the opacity and border width the highlight gives for its element; null
// cards are skipped, and cards without a border get width 0.
void showCardFocus(const SignalPathFocus::Highlight& highlight, const std::vector<FocusedCard>& cards) {
    for (const auto& [card, element, bordered] : cards) {
        if (!card) continue;
        card->setFocusTreatment(highlight.cardOpacity(element), bordered ? highlight.cardFocusLineWidth(element) : 0);
    }
}

}  // namespace fw
