// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <initializer_list>

#include "UI/SceneKit/CardConnectorEdge.hpp"
#include "UI/SceneKit/GraphPath.hpp"

namespace fw {

/// The edges of one card that carry a connector notch. Whoever places a card adds the edges it may
/// need, each under its own condition; an edge is never taken away again, and adding one twice is
/// adding it once.
class CardConnectorEdges {
public:
    CardConnectorEdges() = default;
    CardConnectorEdges(std::initializer_list<CardConnectorEdge> edges) {
        for (CardConnectorEdge edge : edges) bits_ |= bit(edge);
    }

    /// This set with `edge` added when `isVisible`, unchanged otherwise.
    CardConnectorEdges inserting(CardConnectorEdge edge, bool isVisible = true) const {
        CardConnectorEdges result = *this;
        if (isVisible) result.bits_ |= bit(edge);
        return result;
    }
    bool contains(CardConnectorEdge edge) const { return (bits_ & bit(edge)) != 0; }
    bool empty() const { return bits_ == 0; }

    friend bool operator==(const CardConnectorEdges&, const CardConnectorEdges&) = default;

private:
    static std::uint8_t bit(CardConnectorEdge edge) {
        return static_cast<std::uint8_t>(1u << static_cast<int>(edge));
    }
    std::uint8_t bits_ = 0;
};

namespace GraphCardShape {

/// The corner radius every card asks for.
inline constexpr double cornerRadius = 14;
/// A notch is 30 points wide at the edge, 26 at its floor and 5 deep, always this size.
inline constexpr double notchHalfWidth = 15;
inline constexpr double notchFloorHalfWidth = 13;
inline constexpr double notchDepth = 5;

/// The card's outline: a rectangle whose corners are quadratic curves of radius
/// min(half the shorter side, `radius`), with a trapezoid notch cut into the middle of every edge in
/// `edges`; clockwise from the top edge. The card clips to it, strokes it as its border and rings it
/// when ducked.
GraphPath path(const GraphRect& rect, CardConnectorEdges edges, double radius = cornerRadius);

}  // namespace GraphCardShape
}  // namespace fw
