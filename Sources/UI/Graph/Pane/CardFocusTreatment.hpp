// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>
#include <vector>

#include "UI/Graph/Pane/GraphFocus.hpp"

namespace fw {

class GraphCardShellItem;

/// A card the hover highlight reaches, named by its node key ("src0", "ch1", "out2").
struct FocusedCard {
    GraphCardShellItem* card = nullptr;
    std::string node;
    /// Chains and outputs show the accent border; sources only fade.
    bool bordered = true;
};

/// Eases every card to what the highlight asks of its node: full or faded, with or without the border.
/// Thread: GUI thread.
void showCardFocus(const GraphFocus::Highlight& highlight, const std::vector<FocusedCard>& cards);

}  // namespace fw
