// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>

#include "Foundation/UUID.hpp"

namespace fw {

/// The element under the pointer whose signal path the graph highlights: a source or an output by uid,
/// a chain by id, or a channel pair (lane) of the patch's own device. Equal when kind and payload are.
struct GraphFocusSelection {
    enum class Kind { source, chain, channel, output };

    Kind kind = Kind::source;
    /// source, output: the endpoint's uid.
    std::string uid;
    /// chain: its id.
    UUID id{};
    /// channel: the 0-based pair.
    int pair = 0;

    static GraphFocusSelection source(std::string uid) { return {Kind::source, std::move(uid), {}, 0}; }
    static GraphFocusSelection output(std::string uid) { return {Kind::output, std::move(uid), {}, 0}; }
    static GraphFocusSelection chain(const UUID& id) { return {Kind::chain, {}, id, 0}; }
    static GraphFocusSelection channel(int pair) { return {Kind::channel, {}, {}, pair}; }

    friend bool operator==(const GraphFocusSelection&, const GraphFocusSelection&) = default;
};

}  // namespace fw
