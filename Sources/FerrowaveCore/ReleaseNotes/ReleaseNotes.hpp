// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

/// The release notes of one version, read from the reduced Markdown the program ships them in (one
/// file per version and language, "<version>.<language>.md"): headings, bullets and paragraphs in
/// reading order. The text side only; finding and reading the files is the caller's.
struct ReleaseNotes {
    struct Block {
        enum class Kind { heading, bullet, paragraph };

        Kind kind;
        /// A paragraph's lines joined by single spaces.
        std::string text;

        friend bool operator==(const Block&, const Block&) = default;
    };

    std::string version;
    std::vector<Block> blocks;

    /// Splits `text` into lines at every newline character (so "\r\n" is two breaks), trims spaces and
    /// tabs, and reads each line: "## " starts a heading, "# " a title that is not shown, "- " or "* " a
    /// bullet, an empty line ends a paragraph, anything else continues one. Nothing else is
    /// interpreted, and the text after a marker is kept as it stands. Never fails. Thread: any.
    static ReleaseNotes parse(std::string_view text, std::string version);

    /// The highest version among notes file names ("1.10.0.de.md" names 1.10.0; a name needs at least
    /// three dot-separated parts and the ending "md"), digit runs compared by value; of equal versions
    /// the first. Nothing when no name names a version. Thread: any.
    static std::optional<std::string> newestVersion(const std::vector<std::string>& fileNames);

    friend bool operator==(const ReleaseNotes&, const ReleaseNotes&) = default;
};

}  // namespace fw
