// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "FerrowaveCore/ReleaseNotes/ReleaseNotes.hpp"

namespace fw {
namespace {

using Kind = ReleaseNotes::Block::Kind;
using Blocks = std::vector<ReleaseNotes::Block>;

// Checks how release notes text becomes heading, bullet and paragraph blocks, and how the newest
// version is picked from a list of file names. These three helpers build the expected blocks, and
// both tests run a table of cases through one static function each.
ReleaseNotes::Block heading(std::string text) { return {Kind::heading, std::move(text)}; }
ReleaseNotes::Block bullet(std::string text) { return {Kind::bullet, std::move(text)}; }
ReleaseNotes::Block paragraph(std::string text) { return {Kind::paragraph, std::move(text)}; }

TEST(ReleaseNotes, ParseReadsHeadingsBulletsAndParagraphsAndDropsTheTitle) {
    // Neighbouring text lines join with a blank into one paragraph, which an empty line, a bullet
    // or a heading ends. With "\r\n" there is an empty line between the two breaks, hence the
    // separate paragraphs. The literals with hex escapes are split because an escape takes in
    // every hex digit that follows: "\x0Bc" would be read as one character.
    const struct {
        const char* what;
        std::string text;
        Blocks blocks;
    } cases[] = {
        {"a whole file",
         "# Ferrowave 1.4\n\n## Neu\n- Schnellere Kabel\n- Ducking für Ausgänge\nZwei Zeilen\nein Absatz.\n",
         {heading("Neu"), bullet("Schnellere Kabel"), bullet("Ducking für Ausgänge"), paragraph("Zwei Zeilen ein Absatz.")}},
        {"markers without their blank are text, so are deeper headings",
         "#Titel\n### Klein\n-Strich",
         {paragraph("#Titel ### Klein -Strich")}},
        {"a bullet ends a paragraph, a heading needs no blank line after a bullet",
         "Text\n* Punkt\n## Danach\nMehr",
         {paragraph("Text"), bullet("Punkt"), heading("Danach"), paragraph("Mehr")}},
        {"lines are trimmed of spaces and tabs, the text after a marker is not",
         "  \t## \tBreit  \n\t-  zwei Blanks\t\n   Einrückung ",
         {heading("\tBreit"), bullet(" zwei Blanks"), paragraph("Einrückung")}},
        {"carriage return and line feed are two breaks: every line its own paragraph",
         "eins\r\nzwei\r\n\r\ndrei",
         {paragraph("eins"), paragraph("zwei"), paragraph("drei")}},
        {"every newline character of the text breaks a line",
         "a\rb\x0B" "c\x0C" "d\xC2\x85" "e\xE2\x80\xA8" "f\xE2\x80\xA9" "g",
         {paragraph("a b c d e f g")}},
        {"other Markdown stays literal", "**fett** und [Link](x)\n1. Nummer",
         {paragraph("**fett** und [Link](x) 1. Nummer")}},
        {"empty text", "", {}},
        {"only blank lines and a title", "\n \n# Titel\n\t\n", {}},
    };
    for (const auto& c : cases) {
        const ReleaseNotes notes = ReleaseNotes::parse(c.text, "1.4.0");
        EXPECT_EQ(notes, (ReleaseNotes{"1.4.0", c.blocks})) << c.what;
    }
}

TEST(ReleaseNotes, NewestVersionComparesDigitRunsByValueAndIgnoresOtherNames) {
    // The last two parts of a name, language and extension, are cut off and the rest is compared
    // number by number: 1.10.0 beats 1.2.0 because 10 is greater than 2, though as text it would
    // sort first. The extension must be a lower-case "md", and a name that leaves no version, such
    // as "notes.md", is passed over.
    const struct {
        std::vector<std::string> names;
        std::optional<std::string> newest;
    } cases[] = {
        {{"1.2.0.de.md", "1.10.0.en.md", "notes.md", "1.9.md"}, "1.10.0"},
        {{}, std::nullopt},
        {{"notes.md", "README", "1.2.0.de.txt", "1.2.0.de.MD"}, std::nullopt},
        {{"1.9.md"}, "1"},  // all parts but the last two
        {{"..1..2.0.de.md"}, "1.2.0"},  // empty parts do not count
        {{"2.0.0.de.md", "2.0.0.en.md", "1.99.9.de.md"}, "2.0.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReleaseNotes::newestVersion(c.names), c.newest) << testing::PrintToString(c.names);
    }
}

}  // namespace
}  // namespace fw
