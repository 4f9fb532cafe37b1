// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <vector>

#include "App/PatchModel/ElementRef.hpp"
#include "UI/PatchView/SignalPathFocus.hpp"

namespace fw {

class GraphCardShellItem;

/// A card the hover highlight reaches, and the element it shows.
struct FocusedCard {
    GraphCardShellItem* card = nullptr;
    ElementRef element;
    /// Chains and outputs show the accent border; sources only fade.
    bool bordered = true;
};

/// Eases every card to what the highlight asks of its element: full or faded, with or without the border.
/// Thread: GUI thread.
void showCardFocus(const SignalPathFocus::Highlight& highlight, const std::vector<FocusedCard>& cards);

}  // namespace fw
