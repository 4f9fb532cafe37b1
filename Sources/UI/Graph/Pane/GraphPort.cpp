// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Pane/GraphPort.hpp"

#include <array>
#include <utility>

#include "UI/Graph/Cables/PortId.hpp"

namespace fw {
namespace {

// Translates between a port's text and its typed value through one table, read from kind to prefix
// when writing and from prefix to kind when parsing. A new kind needs its row here, or its id
// would have no prefix and parse would not know it.
constexpr std::array<std::pair<GraphPort::Kind, std::string_view>, 4> prefixes{{
    {GraphPort::Kind::source, PortId::source},
    {GraphPort::Kind::chain, PortId::chain},
    {GraphPort::Kind::output, PortId::output},
    {GraphPort::Kind::lane, PortId::lane},
}};

std::string_view prefixOf(GraphPort::Kind kind) {
    for (const auto& [k, prefix] : prefixes)
        if (k == kind) return prefix;
    return {};
}

}  // namespace

std::string GraphPort::id() const {
    // End::other has no text, so the id is then the same as the node's.
    const std::string_view suffix = end == End::in ? PortId::inSuffix : end == End::out ? PortId::outSuffix : "";
    return node() + std::string(suffix);
}

std::string GraphPort::node() const { return std::string(prefixOf(kind)) + std::to_string(index); }

std::optional<GraphPort> GraphPort::parse(std::string_view id) {
    for (const auto& [kind, prefix] : prefixes) {
        if (!id.starts_with(prefix)) continue;
        const auto index = PortId::index(id, prefix);
        if (!index) return std::nullopt;
        // Skips the digits in the text instead of measuring the index: "src007.out" has index 7
        // but three digits before ".out".
        std::size_t digitsEnd = prefix.size();
        while (digitsEnd < id.size() && id[digitsEnd] >= '0' && id[digitsEnd] <= '9') ++digitsEnd;
        const std::string_view suffix = id.substr(digitsEnd);
        // An unknown or absent suffix is accepted as End::other, and id() will not reproduce it.
        const End end = suffix == PortId::inSuffix ? End::in : suffix == PortId::outSuffix ? End::out : End::other;
        return GraphPort{kind, *index, end};
    }
    return std::nullopt;
}

// Without a "." find returns npos, and substr then takes the whole text.
std::string GraphPort::nodeOf(std::string_view id) { return std::string(id.substr(0, id.find('.'))); }

}  // namespace fw
