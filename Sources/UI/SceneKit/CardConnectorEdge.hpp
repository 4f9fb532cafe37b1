// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

namespace fw {

/// A card edge that carries a connector: also the edge a plug mark sits on and the branch of a tee
/// junction. Leading is the left edge, trailing the right one.
enum class CardConnectorEdge { top, bottom, leading, trailing };

}  // namespace fw
