// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fw {

/// Bounds on a property list read from a file or handed over by another program.
struct PlistLimits {
    /// Dictionaries and arrays within one another.
    int maxDepth = 128;
    std::size_t maxBytes = std::size_t{64} << 20;
    /// Values once every shared reference of a binary list is counted where it is used, as the parser
    /// builds them: a few kilobytes of references can otherwise stand for billions of values. A unit's
    /// state holds a few hundred; the parser copies a shared value at about 2.5 µs a value.
    std::size_t maxValues = std::size_t{1} << 16;
};

/// Checks the shape of a binary or XML property list without building any of it, before the parser
/// (which recurses, and copies shared values) ever sees it: size, nesting depth, the number of values
/// and, for binary lists, references that lead in a circle or out of the file. Throws DecodingError
/// saying what is wrong; text that is neither form is left to the parser to refuse.
/// Thread: any.
namespace PlistShape {

void check(std::span<const std::uint8_t> bytes, const PlistLimits& limits = {});

}  // namespace PlistShape
}  // namespace fw
