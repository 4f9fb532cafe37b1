// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fw {

/// A port of the flow graph as a typed value: which card kind, its index, which end. The cable layer
/// names ports by their text ("src0.out", "ch1.in", "out2.in", "pair3.out"); the graph's rules turn
/// that text into this once and work with the value.
struct GraphPort {
    enum class Kind { source, chain, output, lane };
    enum class End { in, out, other };

    Kind kind = Kind::source;
    int index = 0;
    End end = End::out;

    static GraphPort sourceOut(int i) { return {Kind::source, i, End::out}; }
    static GraphPort chainIn(int i) { return {Kind::chain, i, End::in}; }
    static GraphPort chainOut(int i) { return {Kind::chain, i, End::out}; }
    static GraphPort outputIn(int i) { return {Kind::output, i, End::in}; }
    static GraphPort laneIn(int p) { return {Kind::lane, p, End::in}; }
    static GraphPort laneOut(int p) { return {Kind::lane, p, End::out}; }

    /// Prefix, index and suffix: "src0.out".
    std::string id() const;
    /// The card the port belongs to, its id up to the ".": "src0".
    std::string node() const;

    /// The kind from the prefix, the index from the longest run of digits after it (leading zeros
    /// allowed), the end from the suffix after the digits. Nothing without a known prefix or digits.
    static std::optional<GraphPort> parse(std::string_view id);
    /// The node key of any port id: the text before its first ".", all of it without one.
    static std::string nodeOf(std::string_view id);

    friend bool operator==(const GraphPort&, const GraphPort&) = default;
};

}  // namespace fw
