// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/PatchView/PortId.hpp"

#include <charconv>

namespace fw::PortId {

std::string cableID(std::string_view from, std::string_view to) {
    std::string id;
    // Sizes count bytes, so the arrow adds its encoded length, not one character.
    id.reserve(from.size() + arrow.size() + to.size());
    id.append(from).append(arrow).append(to);
    return id;
}

// Text after the digits is not checked here: "pair12x" gives 12 too, so a caller that needs a
// whole port name must test the rest itself.
std::optional<int> index(std::string_view id, std::string_view prefix) {
    if (!id.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = id.substr(prefix.size());
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    // Also turns away a sign: from_chars alone would read "-1" as a number.
    if (digits == 0) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + digits, value);
    // On overflow from_chars leaves `value` at 0, which would pass for a real index without this
    // test.
    if (error != std::errc() || end != rest.data() + digits) return std::nullopt;
    return value;
}

namespace {
// An id without `suffix` is kept whole and still gets `with`: "out2" becomes "out2.monitor".
std::string replacingSuffix(std::string_view id, std::string_view suffix, std::string_view with) {
    std::string result(id.ends_with(suffix) ? id.substr(0, id.size() - suffix.size()) : id);
    result.append(with);
    return result;
}
}  // namespace

std::string monitorOf(std::string_view outputInput) { return replacingSuffix(outputInput, inSuffix, monitorSuffix); }

std::string monitoredInput(std::string_view monitor) { return replacingSuffix(monitor, monitorSuffix, inSuffix); }

std::string laneInputOf(std::string_view laneOutput) { return replacingSuffix(laneOutput, outSuffix, inSuffix); }

}  // namespace fw::PortId
