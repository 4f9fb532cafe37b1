// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "Foundation/UUID.hpp"

namespace fw {

/// One element of a patch, by what identifies it and not by its place in a list: a source or an
/// output by its endpoint's uid, a chain, a link group or a route by its id, a lane of the patch's own
/// device by its 0-based pair. A reorder keeps every reference valid. Equal when kind and payload are;
/// ordered by kind first.
struct ElementRef {
    enum class Kind { source, output, chain, lane, group, route };

    Kind kind = Kind::source;
    /// source, output: the endpoint's uid.
    std::string uid;
    /// chain, group, route: the element's id.
    UUID id{};
    /// lane: the 0-based pair.
    int pair = 0;

    static ElementRef source(std::string uid) { return {Kind::source, std::move(uid), {}, 0}; }
    static ElementRef output(std::string uid) { return {Kind::output, std::move(uid), {}, 0}; }
    static ElementRef chain(const UUID& id) { return {Kind::chain, {}, id, 0}; }
    static ElementRef lane(int pair) { return {Kind::lane, {}, {}, pair}; }
    static ElementRef group(const UUID& id) { return {Kind::group, {}, id, 0}; }
    static ElementRef route(const UUID& id) { return {Kind::route, {}, id, 0}; }

    bool is(Kind k) const noexcept { return kind == k; }

    friend bool operator==(const ElementRef&, const ElementRef&) = default;
    friend std::strong_ordering operator<=>(const ElementRef&, const ElementRef&) = default;
};

}  // namespace fw

template <>
struct std::hash<fw::ElementRef> {
    std::size_t operator()(const fw::ElementRef& element) const noexcept;
};
