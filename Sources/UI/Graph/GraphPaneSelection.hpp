// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>

#include "Foundation/UUID.hpp"

namespace fw {

/// What the inspector shows: a source or an output by uid, a chain, a route or a link group by id, or
/// a channel pair of the patch's own device. Equal when kind and payload are equal.
struct GraphInspectorSelection {
    enum class Kind { source, chain, channel, output, route, group };

    Kind kind = Kind::source;
    /// source, output: the endpoint's uid.
    std::string uid;
    /// chain, route, group: the element's id.
    UUID id{};
    /// channel: the 0-based pair.
    int pair = 0;

    static GraphInspectorSelection source(std::string uid) { return {Kind::source, std::move(uid), {}, 0}; }
    static GraphInspectorSelection output(std::string uid) { return {Kind::output, std::move(uid), {}, 0}; }
    static GraphInspectorSelection chain(const UUID& id) { return {Kind::chain, {}, id, 0}; }
    static GraphInspectorSelection route(const UUID& id) { return {Kind::route, {}, id, 0}; }
    static GraphInspectorSelection group(const UUID& id) { return {Kind::group, {}, id, 0}; }
    static GraphInspectorSelection channel(int pair) { return {Kind::channel, {}, {}, pair}; }

    friend bool operator==(const GraphInspectorSelection&, const GraphInspectorSelection&) = default;
};

}  // namespace fw
