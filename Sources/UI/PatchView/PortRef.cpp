// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/PatchView/PortRef.hpp"

#include <array>
#include <utility>

#include "UI/PatchView/PortId.hpp"

namespace fw {
namespace {

using Kind = ElementRef::Kind;

// Read both ways, by key() and parse(). parse() settles on the first prefix that matches, so one
// that begins with another entry's text would have to stand before it.
constexpr std::array<std::pair<Kind, std::string_view>, 4> prefixes{{
    {Kind::source, PortId::source},
    {Kind::chain, PortId::chain},
    {Kind::output, PortId::output},
    {Kind::lane, PortId::lane},
}};

std::string_view suffixOf(PortRef::End end) {
    switch (end) {
        case PortRef::End::in: return PortId::inSuffix;
        case PortRef::End::out: return PortId::outSuffix;
        case PortRef::End::monitor: return PortId::monitorSuffix;
    }
    return {};
}

}  // namespace

std::string PortRef::key(Kind kind, int index, End end) {
    std::string_view prefix;
    // Link groups and routes have no entry: their prefix stays empty, giving a text such as "3.in"
    // that parse() refuses.
    for (const auto& [k, text] : prefixes)
        if (k == kind) prefix = text;
    return std::string(prefix) + std::to_string(index) + std::string(suffixOf(end));
}

std::optional<PortRef::Key> PortRef::parse(std::string_view key) {
    for (const auto& [kind, prefix] : prefixes) {
        if (!key.starts_with(prefix)) continue;
        const auto index = PortId::index(key, prefix);
        if (!index) return std::nullopt;
        // The digits are measured again because the index doesn't tell their number: in "ch007.in"
        // the index is 7, but the suffix starts at 5.
        std::size_t digitsEnd = prefix.size();
        while (digitsEnd < key.size() && key[digitsEnd] >= '0' && key[digitsEnd] <= '9') ++digitsEnd;
        const std::string_view suffix = key.substr(digitsEnd);
        // The whole remainder must match, so "ch1.in2" names no port.
        for (const End end : {End::in, End::out, End::monitor})
            if (suffix == suffixOf(end)) return Key{kind, *index, end};
        return std::nullopt;
    }
    return std::nullopt;
}

// Without a "." find gives npos, and substr then takes the whole text.
std::string PortRef::nodeOf(std::string_view key) { return std::string(key.substr(0, key.find('.'))); }

}  // namespace fw
