// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The bound on a name read from the user's files (a patch, source, output, chain, group, scenario or
/// preset name): far beyond any name a person gives, small enough that every view measures it at once.
/// Thread: any.
namespace fw::StoredName {

/// Characters (Unicode code points), not bytes.
inline constexpr std::size_t maxCharacters = 1024;

/// The first `characters` characters of `text`, cut between two UTF-8 sequences; reads no further than
/// the cut, so a name of megabytes costs no more than one at the bound.
std::string_view prefix(std::string_view text, std::size_t characters);

/// Cuts `name` to maxCharacters characters; whether it was longer.
bool clip(std::string& name);

}  // namespace fw::StoredName
