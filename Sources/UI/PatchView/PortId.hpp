// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The names of the graph's ports and cables. A port id is a prefix ("src", "ch", "out", "pair"), a
/// decimal index and a direction suffix (".in" where cables end, ".out" where they start):
/// "src0.out", "ch1.in", "out2.in", "pair3.out". The cable layer adds "out<i>.monitor" per output. A
/// cable's id is its from id, "→" and its to id.
namespace fw::PortId {

inline constexpr std::string_view source = "src";
inline constexpr std::string_view chain = "ch";
inline constexpr std::string_view output = "out";
inline constexpr std::string_view lane = "pair";
inline constexpr std::string_view inSuffix = ".in";
inline constexpr std::string_view outSuffix = ".out";
inline constexpr std::string_view monitorSuffix = ".monitor";
/// Between the two port ids of a cable id.
inline constexpr std::string_view arrow = "→";

inline bool isLane(std::string_view id) { return id.starts_with(lane); }
inline bool isInput(std::string_view id) { return id.ends_with(inSuffix); }
inline bool isOutput(std::string_view id) { return id.ends_with(outSuffix); }
inline bool isMonitor(std::string_view id) { return id.ends_with(monitorSuffix); }

/// from + "→" + to.
std::string cableID(std::string_view from, std::string_view to);

/// The index after `prefix`: its longest run of decimal digits ("pair12.in" → 12). Nothing when the
/// id has another prefix, no digits follow, or they exceed an int.
std::optional<int> index(std::string_view id, std::string_view prefix);

/// The lane number of a lane port.
inline std::optional<int> pairIndex(std::string_view id) { return index(id, lane); }

/// The monitor pseudo-port of an output's input port: "out2.in" → "out2.monitor".
std::string monitorOf(std::string_view outputInput);
/// The output input a monitor pseudo-port stands beside: "out2.monitor" → "out2.in".
std::string monitoredInput(std::string_view monitor);
/// A lane's input port from its output port: "pair3.out" → "pair3.in".
std::string laneInputOf(std::string_view laneOutput);

}  // namespace fw::PortId
