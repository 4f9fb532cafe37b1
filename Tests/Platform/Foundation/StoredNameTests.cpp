// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/StoredName.hpp"

#include <gtest/gtest.h>

namespace fw {
namespace {

// Each piece passed in is one whole character, so count is a number of characters, whatever their
// length in bytes.
std::string times(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// Cut by characters, between two UTF-8 sequences, whatever their length.
TEST(StoredName, ANameBeyondTheBoundIsCutBetweenTwoCharacters) {
    const std::size_t bound = StoredName::maxCharacters;
    const struct {
        const char* label;
        std::string name;
        // In the mixed case the x uses up one character of the bound, which leaves room for bound
        // - 1 of the four-byte ones.
        std::string kept;
    } cases[] = {
        {"at the bound", times("a", bound), times("a", bound)},
        {"one beyond", times("a", bound + 1), times("a", bound)},
        {"two-byte characters", times("ä", bound + 5), times("ä", bound)},
        {"four-byte characters", times("🎧", bound * 2), times("🎧", bound)},
        {"mixed, the cut after a long one", "x" + times("🎧", bound), "x" + times("🎧", bound - 1)},
        {"short", "Mikrofon", "Mikrofon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string name = c.name;
        // clip shortens the string in place and returns whether it cut anything, so a name exactly
        // at the bound gives false.
        EXPECT_EQ(StoredName::clip(name), c.name != c.kept);
        EXPECT_EQ(name, c.kept);
    }
    // Two characters here are four of the six bytes; counting bytes would have kept only one.
    EXPECT_EQ(StoredName::prefix("äöü", 2), "äö");
    EXPECT_EQ(StoredName::prefix("äöü", 0), "");
}

}  // namespace
}  // namespace fw
