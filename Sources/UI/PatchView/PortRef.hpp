// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "App/PatchModel/ElementRef.hpp"

namespace fw {

/// A port of a patch's graph: the element it belongs to and which end. Sources have an out, outputs an
/// in (and the monitor beside it), chains and lanes both.
struct PortRef {
    enum class End { in, out, monitor };

    ElementRef element;
    End end = End::out;

    static PortRef in(ElementRef element) { return {std::move(element), End::in}; }
    static PortRef out(ElementRef element) { return {std::move(element), End::out}; }

    /// The cable layer's name of this port while its element stands at `index` of its list (a lane at
    /// its pair): prefix, index and suffix, "src0.out", "ch1.in", "out2.monitor", "pair3.out". The
    /// cable layer keys ports, cables and their drawing order by that text.
    std::string key(int index) const { return key(element.kind, index, end); }
    static std::string key(ElementRef::Kind kind, int index, End end);
    /// The same for a lane, whose index is its pair.
    std::string laneKey() const { return key(element.pair); }

    /// The kind, index and end a cable-layer name gives (leading zeros allowed): nothing without a
    /// known prefix and digits, or with another suffix. The element of the result is not yet known:
    /// `PatchSnapshot::port` resolves it.
    struct Key {
        ElementRef::Kind kind = ElementRef::Kind::source;
        int index = 0;
        End end = End::out;
        friend bool operator==(const Key&, const Key&) = default;
    };
    static std::optional<Key> parse(std::string_view key);
    /// The card part of a cable-layer name: the text before its first ".", all of it without one.
    static std::string nodeOf(std::string_view key);

    friend bool operator==(const PortRef&, const PortRef&) = default;
    friend std::strong_ordering operator<=>(const PortRef&, const PortRef&) = default;
};

}  // namespace fw
