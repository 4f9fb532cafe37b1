// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <stdexcept>
#include <string>

#include "App/PatchModel/ElementRef.hpp"
#include "UI/Matrix/MatrixModel.hpp"

namespace fw::test {

/// A line, column or group of the matrix as the tests write it: "src.<uid>", "sink.<uid>",
/// "chain.<id>", "pair.<n>", "group.<id>".
inline std::string name(const ElementRef& element) {
    switch (element.kind) {
        case ElementRef::Kind::source: return "src." + element.uid;
        case ElementRef::Kind::output: return "sink." + element.uid;
        case ElementRef::Kind::chain: return "chain." + element.id.uuidString();
        case ElementRef::Kind::lane: return "pair." + std::to_string(element.pair);
        case ElementRef::Kind::group: return "group." + element.id.uuidString();
        case ElementRef::Kind::route: return "route." + element.id.uuidString();
    }
    return {};
}

/// A line of the grid; a group's bar is "ghead.<id>" unfolded and "gcoll.<id>" folded.
inline std::string name(const Matrix::RowItem& item) {
    if (item.kind == Matrix::RowItem::Kind::header) return "ghead." + item.group->id.uuidString();
    if (item.kind == Matrix::RowItem::Kind::collapsed) return "gcoll." + item.group->id.uuidString();
    return name(item.key());
}

/// The element a name of name() stands for.
inline ElementRef ref(const std::string& text) {
    const auto dot = text.find('.');
    const std::string kind = text.substr(0, dot), rest = text.substr(dot + 1);
    if (kind == "src") return ElementRef::source(rest);
    if (kind == "sink") return ElementRef::output(rest);
    if (kind == "chain") return ElementRef::chain(UUID::fromString(rest).value());
    if (kind == "pair") return ElementRef::lane(std::stoi(rest));
    if (kind == "group") return ElementRef::group(UUID::fromString(rest).value());
    throw std::invalid_argument(text);
}

}  // namespace fw::test
