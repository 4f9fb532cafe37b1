// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

namespace fw {

/// The direction in which the signal runs through the stages of the graph: `down` stacks them from top
/// to bottom (vertical flow), `right` from left to right (horizontal flow).
enum class GraphFlowDirection { down, right };

}  // namespace fw
