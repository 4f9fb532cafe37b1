// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <set>

#include "Foundation/Base64.hpp"
#include "Foundation/DecodingError.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/FourCC.hpp"
#include "Foundation/ISO8601.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/JsonReader.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/PlistValue.hpp"
#include "Foundation/TextCompare.hpp"
#include "Foundation/UUID.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Foundation/WholeNumber.hpp"
#include "Support/HostileData.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw {
namespace {

// Checks the value and file helpers by round trips and refusals: identifiers, Base64, property
// lists, JSON, text comparison, dates, whole numbers and atomic file writes. Most tests run a
// table of inputs through one function in a loop, with the input or a label added to the message
// so that a failing row can be told. plistRefusal turns a thrown DecodingError into text, so
// refused and accepted lists can share one table, while nestedArrays and nested build input of an
// exact depth to probe limits from both sides. The file tests work below test::testHome() and
// change its content step by step, so their statements depend on the order they stand in.
TEST(UUIDTest, RandomIsVersion4AndRoundTripsThroughUpperCaseText) {
    std::set<UUID> seen;
    for (int i = 0; i < 100; ++i) {
        const UUID id = UUID::random();
        const std::string text = id.uuidString();
        // Fatal, because the next lines index into the text and would read past the end of a
        // shorter one.
        ASSERT_EQ(text.size(), 36u);
        // The version digit opens the third group: 8 digits, a hyphen, 4 digits and a hyphen put
        // it at index 14.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(text.find_first_of("89AB", 19), std::string::npos);
        EXPECT_EQ(text, [&] { std::string up = text; for (char& c : up) c = static_cast<char>(std::toupper(c)); return up; }());
        EXPECT_EQ(UUID::fromString(text), id);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}

// The bad texts each break one rule: nothing at all, no hyphens, one digit too few, a G that is no
// hex digit, and an underscore where the first hyphen belongs.
TEST(UUIDTest, ParsesAnyCaseAndRejectsMalformedText) {
    const auto upper = UUID::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // Must stop the test on failure: two empty optionals compare equal, so the next check would
    // pass if neither spelling parsed.
    ASSERT_TRUE(upper);
    EXPECT_EQ(UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), upper);
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5G", "E621E1F8_C36C-495A-93FC-0C247A3E6E5F"})
        EXPECT_EQ(UUID::fromString(bad), std::nullopt) << bad;
}

// The rows leave 0, 1 or 2 bytes over after the groups of three, which gives no, two or one
// padding sign. The last row also reaches both signs of the alphabet that are neither letter nor
// digit: 0xFB 0xFF 0x00 splits into the six-bit values 62, 63, 60 and 0, written "+/8A".
TEST(Base64Test, RoundTripsEveryPaddingLengthAndRejectsBadText) {
    const struct {
        std::vector<std::uint8_t> data;
        const char* text;
    } cases[] = {{{}, ""}, {{'f'}, "Zg=="}, {{'f', 'o'}, "Zm8="}, {{'f', 'o', 'o'}, "Zm9v"},
                 {{0xFB, 0xFF, 0x00, 0x10}, "+/8AEA=="}};
    for (const auto& c : cases) {
        EXPECT_EQ(Base64::encode(c.data), c.text);
        EXPECT_EQ(Base64::decode(c.text), c.data) << c.text;
    }
    // In turn: padding cut short, a single digit whose 6 bits cannot fill a byte, more text after
    // the padding, a character outside the alphabet, and a space, which is refused and not
    // skipped.
    for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "Zm9*", "Zm 9"})
        EXPECT_EQ(Base64::decode(bad), std::nullopt) << bad;
}

TEST(FourCCTest, FirstCharacterIsTheTopByte) {
    // Evaluated while compiling, so fourCC must stay constexpr. 'd' is 0x64 and lands in the
    // highest byte, '#' is 0x23 and lands in the lowest.
    static_assert(fourCC("dev#") == 0x64657623);
    EXPECT_EQ(fourCCString(fourCC("nsr#")), "nsr#");
    // The trailing space is part of the code and must not be trimmed.
    EXPECT_EQ(fourCCString(fourCC("dIn ")), "dIn ");
}

// One value mixes strings, integers of both signs, a fraction, a boolean, raw bytes and nested
// containers, down to an empty array, so that a type lost in either form shows as an inequality.
TEST(PlistValueTest, NestedDictionaryRoundTripsThroughBinaryAndXML) {
    const PlistValue value(PlistDictionary{
        {"name", "Ferrowave InputBridge"},
        {"private", 1},
        {"negative", -42},
        {"gain", 0.5},
        {"tapautostart", false},
        {"state", PlistData{0, 1, 2, 254}},
        {"subdevices", PlistArray{PlistDictionary{{"uid", "BuiltInMic"}, {"drift", 1}}, PlistArray{}}},
    });

    const PlistData binary = value.toBinary();
    // Fatal, because the next line takes eight bytes from the start without checking the length
    // itself.
    ASSERT_GE(binary.size(), 8u);
    EXPECT_EQ(std::string(binary.begin(), binary.begin() + 8), "bplist00");
    EXPECT_EQ(PlistValue::parse(binary), value);

    const std::string xml = value.toXML();
    EXPECT_NE(xml.find("<plist"), std::string::npos);
    EXPECT_EQ(PlistValue::parse(xml.data(), xml.size()), value);

    // The length is passed by hand, and "not a plist" has 11 characters. parse answers malformed
    // input with an empty optional, where parseBounded throws.
    EXPECT_EQ(PlistValue::parse(std::string_view("not a plist").data(), 11), std::nullopt);
}

// Gives the description of the DecodingError, or "read" if the list was accepted. Any other
// exception passes through and fails the calling test, so a refusal of the wrong type cannot go
// unnoticed.
std::string plistRefusal(const std::vector<std::uint8_t>& bytes, const PlistLimits& limits = {}) {
    try {
        (void)PlistValue::parseBounded(bytes, limits);
    } catch (const DecodingError& error) {
        return error.description();
    }
    return "read";
}

// Builds from the inside out: the innermost empty array already counts as level one, so the loop
// starts at 1 and wraps depth - 1 times. A depth of 3 gives [[[]]], and a depth below 1 still
// gives one array.
PlistValue nestedArrays(int depth) {
    PlistValue value{PlistArray{}};
    for (int i = 1; i < depth; ++i) value = PlistValue(PlistArray{std::move(value)});
    return value;
}

// Both forms are held to the same bounds on depth, number of values and bytes. The rows pair
// hostile input with harmless lists that only look deep, such as closing tags inside a comment or
// CDATA, which must still read.
TEST(PlistValueTest, ListsBeyondTheBoundsAreRefusedBeforeTheParserSeesThem) {
    using test::binaryPlistChain;
    using test::bytesOf;
    const std::string xml = nestedArrays(3).toXML();
    // The binary form ends in a trailer that is located from the end of the data, so losing one
    // byte is enough to damage the list.
    auto cutShort = binaryPlistChain(3);
    cutShort.pop_back();
    const struct {
        const char* label;
        std::vector<std::uint8_t> bytes;
        const char* refusal;
    } cases[] = {
        // More objects than values allowed: refused before a reference is followed.
        {"binary, 100 000 deep", binaryPlistChain(test::hostileDepth), "zu viele Werte (mehr als 65536)"},
        {"XML, 100 000 deep", bytesOf(test::deepXMLPlist()), "zu tief verschachtelt (mehr als 128 Ebenen)"},
        {"binary, 129 deep", nestedArrays(129).toBinary(), "zu tief verschachtelt"},
        {"XML, 129 deep", bytesOf(nestedArrays(129).toXML()), "zu tief verschachtelt"},
        // Two references to the next array at every level: 2^64 values from a few hundred bytes.
        {"binary, shared references", binaryPlistChain(64, 2), "zu viele Werte (mehr als 65536)"},
        {"binary, a circle", binaryPlistChain(3, 1, true), "Verweis im Kreis"},
        {"binary, cut short", cutShort, "beschädigte Property-Liste"},
        {"XML, a comment hides no closing tag",
         bytesOf("<plist><array><array><!-- </array></array> --></array></array></plist>"), "read"},
        {"XML, CDATA hides no closing tag",
         bytesOf("<plist><array><string><![CDATA[</array></array>]]></string></array></plist>"), "read"},
        {"XML, a tag inside a text", bytesOf("<plist><string>a<array></string></plist>"), "Element in einem Text"},
        {"XML, an unknown element", bytesOf("<plist><arrays></arrays></plist>"), "unbekanntes Element"},
        {"empty", {}, "leer"},
        {"not a list", bytesOf("not a plist"), "beschädigte Property-Liste (Text außerhalb eines Elements)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Only a part of the message is compared, so a row may leave out the numbers or the detail
        // that follows. Accepted rows expect the word "read" from plistRefusal.
        EXPECT_THAT(plistRefusal(c.bytes), ::testing::HasSubstr(c.refusal));
    }
    // The same bytes as in the first row, but with room for as many values as there are levels.
    // The count no longer stops them, so the depth limit has to.
    EXPECT_EQ(plistRefusal(binaryPlistChain(test::hostileDepth), {.maxValues = test::hostileDepth}),
              "zu tief verschachtelt (mehr als 128 Ebenen)");
    // The smallest possible excess, one byte over the limit, is refused, and the message gives the
    // real size before the permitted one.
    EXPECT_EQ(plistRefusal(bytesOf(xml), {.maxBytes = xml.size() - 1}),
              fmt::format("zu groß ({} Bytes, höchstens {})", xml.size(), xml.size() - 1));

    // At the bound itself both forms read, and a value shared by many arrays is read once per use.
    EXPECT_EQ(PlistValue::parse(nestedArrays(128).toBinary()), nestedArrays(128));
    // Together with the 129-level rows above, this pins the limit exactly: 128 levels read, one
    // more does not.
    EXPECT_EQ(PlistValue::parse(bytesOf(nestedArrays(128).toXML())), nestedArrays(128));
    // Two references per level double the count each time, so 15 levels come to about 2^15 = 32768
    // values, which stays below the limit of 65536. Sharing as such is therefore no reason to
    // refuse a list.
    EXPECT_EQ(plistRefusal(binaryPlistChain(15, 2)), "read");
}

// integer() and real() do not convert into each other, not even for a whole 3.0. Only number()
// takes an integer as a floating-point value, and it does not parse text.
TEST(PlistValueTest, AccessorsAnswerOnlyForTheirOwnType) {
    const PlistValue integer(3), real(3.0), text("3");
    EXPECT_EQ(integer.integer(), 3);
    EXPECT_EQ(integer.real(), std::nullopt);
    EXPECT_EQ(integer.number(), 3.0);
    EXPECT_EQ(real.integer(), std::nullopt);
    EXPECT_EQ(text.number(), std::nullopt);
    // Looking up a key in something that is no dictionary gives a null pointer and does not throw.
    EXPECT_EQ(text.find("x"), nullptr);
}

// Shortest means the fewest digits that still read back as the same float. Widened to a double,
// 0.3f would print as 0.30000001192092896, so the conversion has to work at float precision.
TEST(JsonCodingTest, FloatsAreWrittenInTheirShortestForm) {
    const struct {
        float value;
        const char* text;
    } cases[] = {{0.3f, "0.3"}, {1.0f, "1"}, {-0.75f, "-0.75"}, {0.1f, "0.1"}, {1e-7f, "1e-07"}, {2.5e9f, "2500000000"}};
    for (const auto& c : cases) {
        const Json json = JsonCoding::fromFloat(c.value);
        EXPECT_EQ(json.dump(), c.text);
        // Exact equality is intended: the short text must not cost a single bit.
        EXPECT_EQ(json.get<float>(), c.value);
    }
    // JSON has no notation for NaN, so it becomes null; fromDouble does the same with infinity.
    EXPECT_TRUE(JsonCoding::fromFloat(std::nanf("")).is_null());
}

// For optional and valueOr a null counts as a missing key. A value of the wrong type is not
// treated as absent but throws, and these helpers throw the JSON library's own exceptions, unlike
// decode, which throws DecodingError.
TEST(JsonCodingTest, OptionalKeysUuidsAndData) {
    const Json object = Json::parse(R"({"a": null, "b": 2, "id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
                                        "state": "AAH+", "bad": "@@"})");
    EXPECT_EQ(JsonCoding::optional<int>(object, "a"), std::nullopt);
    EXPECT_EQ(JsonCoding::optional<int>(object, "missing"), std::nullopt);
    EXPECT_EQ(JsonCoding::valueOr<int>(object, "a", 7), 7);
    EXPECT_EQ(JsonCoding::valueOr<int>(object, "b", 7), 2);
    EXPECT_THROW(JsonCoding::optional<std::string>(object, "b"), Json::type_error);
    EXPECT_THROW(JsonCoding::required<int>(object, "missing"), Json::out_of_range);

    const UUID id = object.at("id").get<UUID>();
    // The identifier was read in lower case and is written in upper case, so reading and writing
    // back normalizes the text.
    EXPECT_EQ(Json(id).dump(), "\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\"");
    EXPECT_THROW(object.at("b").get<UUID>(), Json::type_error);

    // "AAH+" stands for the six-bit values 0, 0, 7 and 62, which join to the bytes 0, 1 and 254.
    EXPECT_EQ(JsonCoding::toData(object.at("state")), (std::vector<std::uint8_t>{0, 1, 254}));
    EXPECT_EQ(JsonCoding::fromData({0, 1, 254}), "AAH+");
    // Text that is not Base64 raises the same error as a value of the wrong type.
    EXPECT_THROW(JsonCoding::toData(object.at("bad")), Json::type_error);
}

// The counterpart for double precision: a whole value loses its ".0", and very large ones go over
// to an exponent.
TEST(JsonCodingTest, DoublesAreWrittenInTheirShortestFormWithoutAFractionWhenWhole) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{48000.0, "48000"}, {44100.5, "44100.5"}, {0.1, "0.1"}, {-2.0, "-2"}, {1e300, "1e+300"}};
    for (const auto& c : cases) {
        const Json json = JsonCoding::fromDouble(c.value);
        EXPECT_EQ(json.dump(), c.text);
        EXPECT_EQ(json.get<double>(), c.value);
    }
    EXPECT_TRUE(JsonCoding::fromDouble(INFINITY).is_null());
}

TEST(JsonCodingTest, StrictValuesAcceptOnlyTheirOwnJsonType) {
    const Json values = Json::parse(R"([1, 1.0, 1.5, true, "1", null, -2147483649, [1, 2]])");
    EXPECT_EQ(JsonCoding::decode<int>(values[0]), 1);
    EXPECT_EQ(JsonCoding::decode<int>(values[1]), 1);  // a whole number written with a fraction
    EXPECT_THROW(JsonCoding::decode<int>(values[2]), DecodingError);
    EXPECT_THROW(JsonCoding::decode<int>(values[3]), DecodingError);
    // One below the smallest 32-bit int. It must be refused and not wrapped around; the next line
    // shows that the same value fits 64 bits.
    EXPECT_THROW(JsonCoding::decode<int>(values[6]), DecodingError);
    EXPECT_EQ(JsonCoding::decode<std::int64_t>(values[6]), -2147483649LL);
    EXPECT_EQ(JsonCoding::decode<float>(values[2]), 1.5f);
    EXPECT_THROW(JsonCoding::decode<float>(values[3]), DecodingError);
    EXPECT_THROW(JsonCoding::decode<float>(values[4]), DecodingError);
    EXPECT_THROW(JsonCoding::decode<bool>(values[0]), DecodingError);
    EXPECT_THROW(JsonCoding::decode<std::string>(values[5]), DecodingError);
    EXPECT_EQ(JsonCoding::decode<std::vector<int>>(values[7]), (std::vector<int>{1, 2}));
}

// 4294967295 is the largest 32-bit unsigned value and 4294967296 the first that would wrap to 0. A
// negative number is refused for the same reason. Floats accept whole numbers, so "b": 1 reads as
// 1.0f.
TEST(JsonCodingTest, UnsignedValuesAndDictionariesAreReadStrictly) {
    const Json values = Json::parse(R"([4294967295, 4294967296, -1, 1.5, {"a": 0.5, "b": 1}, {"a": true}, [0.5]])");
    EXPECT_EQ(JsonCoding::decode<std::uint32_t>(values[0]), 4294967295u);
    EXPECT_THROW(JsonCoding::decode<std::uint32_t>(values[1]), DecodingError);
    EXPECT_THROW(JsonCoding::decode<std::uint32_t>(values[2]), DecodingError);
    EXPECT_THROW(JsonCoding::decode<std::uint32_t>(values[3]), DecodingError);

    using Volumes = std::map<std::string, float>;
    EXPECT_EQ(JsonCoding::decode<Volumes>(values[4]), (Volumes{{"a", 0.5f}, {"b", 1.0f}}));
    EXPECT_THROW(JsonCoding::decode<Volumes>(values[6]), DecodingError);
    // Caught by hand because the message matters as well: the failing entry's key must come first.
    // ADD_FAILURE catches the case that nothing is thrown.
    try {
        JsonCoding::decode<Volumes>(values[5]);
        ADD_FAILURE();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.description(), "a: expected a number, found boolean");
    }
    // The map sorts its keys, so "a" is written first although "b" was listed first.
    EXPECT_EQ(JsonCoding::encode(Volumes{{"b", 0.3f}, {"a", 2.0f}}).dump(), R"({"a":2,"b":0.3})");
}

TEST(JsonCodingTest, ReaderNamesThePathToWhatFailedAndMakesFallbacksOnlyWhenNeeded) {
    const Json object = Json::parse(R"({"lists": [[1], [2, "x"]], "n": null, "id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"})");
    const JsonReader in(object);
    try {
        in.required<std::vector<std::vector<int>>>("lists");
        ADD_FAILURE();
    } catch (const DecodingError& error) {
        // Indexes count from zero, so this is the second item of the second list. Every level the
        // error passes through has to add its own step.
        EXPECT_EQ(error.codingPath(), "lists[1][1]");
        EXPECT_EQ(error.reason(), "expected an integer, found string");
        EXPECT_EQ(error.description(), "lists[1][1]: expected an integer, found string");
        // within puts an outer name in front, joined by a dot, whereas list positions follow in
        // brackets without one. Callers can use it to place an error inside a larger document.
        EXPECT_EQ(error.within("patch").description(), "patch.lists[1][1]: expected an integer, found string");
    }
    // contains asks for a usable value, hasKey for the bare key, so a key holding null answers the
    // two differently. valueOr sides with contains and falls back on null.
    EXPECT_FALSE(in.contains("n"));
    EXPECT_TRUE(in.hasKey("n"));
    EXPECT_EQ(in.valueOr("n", 4), 4);
    // Counts the calls of the fallback. It must not run when the key has a value, since a random
    // identifier would be made for nothing; a null makes it run exactly once.
    int made = 0;
    const auto make = [&made] {
        ++made;
        return UUID::random();
    };
    EXPECT_EQ(in.valueOrElse<UUID>("id", make).uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(made, 0);
    in.valueOrElse<UUID>("n", make);
    EXPECT_EQ(made, 1);
    // A reader needs an object and refuses anything else on construction, before a key is asked
    // for.
    EXPECT_THROW(JsonReader{Json::array()}, DecodingError);

    Json written;
    JsonWriter out(written);
    out.put("z", 0.3f);
    out.putIfPresent("absent", std::optional<int>());
    out.put("a", std::vector<float>{0.1f, 2.0f});
    out.putIfPresentData("data", std::vector<std::uint8_t>{0, 1, 254});
    // Keys keep the order in which they were put, "z" before "a", and an absent optional leaves no
    // key behind, not even a null.
    EXPECT_EQ(written.dump(), R"({"z":0.3,"a":[0.1,2],"data":"AAH+"})");
}

// Digit runs compare as numbers, so 10 beats 9, and leading zeros do not count: "007" equals "7".
// If one text is the start of the other, the shorter comes first. The row with the long numbers
// exceeds 64 bits, so a run must not be converted to an integer.
TEST(TextCompareTest, NumericCompareOrdersDigitRunsByValue) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.10.0", "1.9.2", 1}, {"1.2.0", "1.10.0", -1}, {"1.9", "1.9.0", -1}, {"007", "7", 0},
        {"1.0a", "1.0b", -1},   {"", "1", -1},           {"2", "10", -1},      {"a10", "a9", 1},
        {"99999999999999999999999", "100000000000000000000000", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numericCompare(c.a, c.b), c.order) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, and equal texts stay 0. A sort relying on
        // this order needs that symmetry.
        EXPECT_EQ(numericCompare(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

// Full folding turns "ß" into "ss", so two texts of different length can be equal and upper-casing
// can lengthen a text. Accents and trailing spaces still count as differences.
TEST(TextCompareTest, CaseIsIgnoredByFullFoldingAndUpperCaseFollowsUnicode) {
    EXPECT_TRUE(equalsIgnoringCase("Streaming", "sTREAMING"));
    EXPECT_TRUE(equalsIgnoringCase("Straße", "STRASSE"));
    EXPECT_TRUE(equalsIgnoringCase("Über", "über"));
    EXPECT_FALSE(equalsIgnoringCase("Uber", "Über"));
    EXPECT_FALSE(equalsIgnoringCase("Podcast", "Podcast "));
    EXPECT_EQ(uppercased("m"), "M");
    EXPECT_EQ(uppercased("ä"), "Ä");
    EXPECT_EQ(uppercased("ß"), "SS");
    EXPECT_EQ(uppercased(","), ",");
}

TEST(TextCompareTest, TrimmingTakesUnicodeSpaceAndLineBreaksOffBothEndsOnly) {
    EXPECT_EQ(trimmingWhitespace(" \t Stimme \r\n"), "Stimme");
    // A no-break space, an em space, a line separator and an ideographic space go from the ends,
    // while the ordinary space between the words stays.
    EXPECT_EQ(trimmingWhitespace("\u00a0\u2003Zwei Wörter\u2028\u3000"), "Zwei Wörter");
    EXPECT_EQ(trimmingWhitespace("\u0085 \n"), "");
    EXPECT_EQ(trimmingWhitespace("\u200bx"), "\u200bx");  // a zero-width space is no white space
    // 0xFF cannot occur in UTF-8. It is kept as it is, and the space after it is still removed.
    EXPECT_EQ(trimmingWhitespace("a\xff "), "a\xff");
}

// January and February 2026 have 31 + 28 = 59 days, so adding 59 lands on March 1. The 999
// milliseconds are cut off, not rounded up to the next second.
TEST(ISO8601Test, WholeSecondsInUTC) {
    EXPECT_EQ(ISO8601::format(VirtualTime::defaultWallOrigin()), "2026-01-01T00:00:00Z");
    EXPECT_EQ(ISO8601::format(VirtualTime::defaultWallOrigin() + std::chrono::days(59) + std::chrono::hours(9) +
                              std::chrono::minutes(30) + std::chrono::milliseconds(999)),
              "2026-03-01T09:30:00Z");
}

// Three outcomes must stay apart: no file gives an empty optional, an empty file gives an empty
// vector, and a file that exists but cannot be read throws. A caller that took the last for the
// first could overwrite data still there.
TEST(FileIOTest, ReadingAnExistingFileTellsMissingFromUnreadable) {
    const auto home = test::testHome();
    EXPECT_EQ(FileIO::readExisting(home / "missing"), std::nullopt);
    FileIO::writeAtomically(home / "file", std::string_view("data"));
    EXPECT_EQ(FileIO::readExisting(home / "file"), (std::vector<std::uint8_t>{'d', 'a', 't', 'a'}));
    FileIO::writeAtomically(home / "empty", std::string_view());
    EXPECT_EQ(FileIO::readExisting(home / "empty"), std::vector<std::uint8_t>{});

    // Exists but cannot be read, even by root: a folder in its place, and an I/O error (reading
    // /proc/self/mem at offset 0 fails with EIO).
    std::filesystem::create_directory(home / "folder");
    EXPECT_THROW(FileIO::readExisting(home / "folder"), FileError);
    std::filesystem::create_symlink("/proc/self/mem", home / "io-error");
    EXPECT_THROW(FileIO::readExisting(home / "io-error"), FileError);
}

// An import's read is cancelled from the main queue while it runs: it ends before its next piece.
TEST(FileIOTest, ACancelledReadEndsBeforeItsNextPiece) {
    const auto file = test::testHome() / "large";
    FileIO::writeAtomically(file, std::string(std::size_t{1} << 20, 'x'));
    int asked = 0;
    try {
        (void)FileIO::readExisting(file, SIZE_MAX, [&] { return ++asked == 3; });
        ADD_FAILURE() << "a cancelled read gave the file";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), ECANCELED);
    }
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(FileIO::readExisting(file, SIZE_MAX, [] { return false; })->size(), std::size_t{1} << 20);
}

// An empty search text is not found, unlike in an ordinary substring search, and neither is one
// made up only of invisible characters. Otherwise such a part would match every text.
TEST(TextCompareTest, ContainsIgnoresCaseButNotAccents) {
    const struct {
        const char* text;
        // A std::string, because one row searches for a single NUL, which a C string would cut
        // down to nothing.
        std::string part;
        bool found;
    } cases[] = {
        {"Mein BLACKHOLE 2ch", "BlackHole", true}, {"blackhole16ch", "BlackHole", true},
        {"Black Hole", "BlackHole", false},         {"Über-Gerät", "über", true},
        {"Uber-Gerät", "über", false},              {"USB-Mikro", "usb", true},
        {"anything", "", false},                    {"", "x", false},
        // Nothing a reader sees: a NUL, a control character, a zero-width space, a soft hyphen.
        {"anything", std::string(1, '\0'), false}, {"anything", "\x01\x7f", false},
        {"anything", "\xe2\x80\x8b", false},       {"anything", "\xc2\xad", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(localizedCaseInsensitiveContains(c.text, c.part), c.found) << c.text << " / " << c.part;
}

// Depth counts only the brackets added here: nested(4) is [[[[0]]]], and placing it inside an
// object adds a further level.
std::string nested(std::size_t depth, std::string_view inner = "0") {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(JsonCodingTest, BoundedParsingRefusesDeepLargeNulAndBrokenTextWithoutBuildingIt) {
    const JsonCoding::Limits small{.maxDepth = 4, .maxBytes = 64};
    const struct {
        const char* label;
        // A std::string built with an explicit length, so that the text after an embedded NUL is
        // not lost. In "[1]" followed by NUL and "[2]" the NUL stands at offset 3, as the message
        // says.
        std::string text;
        const char* error;  // empty: parsed
    } cases[] = {
        {"four levels", nested(4), ""},
        {"five levels", nested(5), "zu tief verschachtelt (mehr als 4 Ebenen)"},
        {"deep inside a valid object", R"({"a": 1, "b": )" + nested(5) + "}", "zu tief verschachtelt"},
        {"deep objects", R"({"a":{"a":{"a":{"a":{"a":{}}}}}})", "zu tief verschachtelt"},
        {"too large", "[" + std::string(70, ' ') + "]", "zu groß (72 Bytes, höchstens 64)"},
        {"NUL after a whole value", std::string("[1]\0[2]", 7), "enthält ein NUL-Byte an Stelle 3"},
        {"NUL inside", std::string("[\"a\0b\"]", 7), "NUL-Byte"},
        {"truncated", "[[1, 2]", "parse error"},
        {"empty", "", "parse error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (*c.error == 0) {
            EXPECT_NO_THROW(JsonCoding::parseBounded(c.text, small));
            continue;
        }
        try {
            JsonCoding::parseBounded(c.text, small);
            ADD_FAILURE() << "parsed";
        } catch (const DecodingError& error) {
            // Whatever the cause, the caller sees a DecodingError: the parser's own syntax errors
            // arrive in the same type as the refusals by limit.
            EXPECT_THAT(error.description(), ::testing::HasSubstr(c.error));
        }
    }
    // A hundred thousand levels under the default limits: refused at once, nothing deep is built.
    EXPECT_THROW(JsonCoding::parseBounded(nested(100'000)), DecodingError);
    // The bounds also hold when the result is built as another JSON type.
    EXPECT_THROW(JsonCoding::parseBounded<nlohmann::json>(nested(100'000)), DecodingError);
}

// A file counts as a leftover if its name is the target's plus ".tmp-" and six characters, it is a
// regular file and it is old enough. Each file made here but the first breaks one of these
// conditions or belongs to another target; "folder" has six letters, so only being a directory
// saves it.
TEST(FileIOTest, OnlyOldLeftoversOfTheFilesOwnAtomicWritesAreRemoved) {
    namespace fs = std::filesystem;
    const auto folder = test::testHome() / "data";
    const auto target = folder / "devices.json";
    FileIO::writeAtomically(target, std::string_view("[]"));
    const auto make = [&](const char* name, std::chrono::seconds age) {
        FileIO::writeAtomically(folder / name, std::string_view("{"));
        // Set after the write, since writing the file would give it the current time again.
        fs::last_write_time(folder / name, fs::file_time_type::clock::now() - age);
    };
    make("devices.json.tmp-a1B2c3", std::chrono::hours(1));
    make("devices.json.tmp-young1", std::chrono::seconds(0));
    make("devices.json.tmp-toolong", std::chrono::hours(1));
    make("scenarios.json.tmp-a1B2c3", std::chrono::hours(1));
    fs::create_directories(folder / "devices.json.tmp-folder");

    const auto removed = FileIO::removeLeftoverTemporaries(target, std::chrono::seconds(60));
    EXPECT_THAT(removed, ::testing::ElementsAre(folder / "devices.json.tmp-a1B2c3"));
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"devices.json", "devices.json.tmp-young1", "devices.json.tmp-toolong",
                                           "scenarios.json.tmp-a1B2c3", "devices.json.tmp-folder"}));
    // With no minimum age the young file goes too, while the name with seven characters still does
    // not match.
    EXPECT_THAT(FileIO::removeLeftoverTemporaries(target, std::chrono::seconds(0)),
                ::testing::ElementsAre(folder / "devices.json.tmp-young1"));

    // A write of this process under way is never a leftover, however old; one given up leaves nothing.
    const auto temporaries = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("devices.json.tmp-") && entry.is_regular_file())
                found.push_back(entry.path());
        return found;
    };
    {
        // The new content waits in a temporary file beside the target until commit puts it in
        // place.
        FileIO::AtomicWrite held(target, std::string_view("[1]"));
        const auto underWay = temporaries();
        ASSERT_EQ(underWay.size(), 2u);  // with the one whose name is too long
        // Both files are made to look an hour old, so age cannot be what protects the write under
        // way.
        for (const auto& file : underWay) fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
        EXPECT_TRUE(FileIO::removeLeftoverTemporaries(target, std::chrono::seconds(0)).empty());
        EXPECT_TRUE(FileIO::removeLeftoverTemporariesIn(folder, false, std::chrono::seconds(0)).size() == 1u)
            << "scenarios.json's leftover only";
        held.commit();
        EXPECT_EQ(FileIO::readText(target), "[1]");
    }
    {
        // Goes out of scope without a commit: the target must keep "[1]" and the temporary file
        // must vanish.
        FileIO::AtomicWrite givenUp(target, std::string_view("[2]"));
    }
    EXPECT_EQ(FileIO::readText(target), "[1]");
    EXPECT_EQ(temporaries().size(), 1u) << "the one whose name is too long";
}

// A folder of ours that is a link, or a link below it, leads elsewhere: the way through it is named, and
// no leftover is removed there.
TEST(FileIOTest, ALinkOnTheWayIsNamedAndNoLeftoverIsRemovedThroughIt) {
    namespace fs = std::filesystem;
    // The leftover's name fits the pattern and the minimum age below is zero, so only the link
    // keeps it from being removed.
    const auto elsewhere = test::testHome() / "elsewhere";
    const auto ours = test::testHome() / "data/presets";
    const auto leftover = elsewhere / "sub/keep.plist.tmp-EEEEEE";
    FileIO::writeAtomically(leftover, std::string_view("x"));
    // Only the parent is created, because the name "presets" itself has to be free for the link.
    fs::create_directories(ours.parent_path());
    fs::create_directory_symlink(elsewhere, ours);
    EXPECT_EQ(FileIO::linkOnTheWay(ours, ours / "sub/a.plist"), ours);
    EXPECT_TRUE(FileIO::removeLeftoverTemporariesIn(ours, true, std::chrono::seconds(0)).empty());

    // Removes the link and not the folder it points to, so the leftover survives for the second
    // half, where the link sits one level lower.
    fs::remove(ours);
    fs::create_directories(ours / "real");
    fs::create_directory_symlink(elsewhere / "sub", ours / "sub");
    EXPECT_EQ(FileIO::linkOnTheWay(ours, ours / "sub/a.plist"), ours / "sub");
    EXPECT_EQ(FileIO::linkOnTheWay(ours, ours / "real/a.plist"), std::nullopt);
    EXPECT_EQ(FileIO::linkOnTheWay(ours, ours / "sub"), std::nullopt) << "a name itself is replaced, not followed";
    EXPECT_EQ(FileIO::linkOnTheWay(ours, ours / "new/deeper/a.plist"), std::nullopt) << "nothing there yet";
    EXPECT_EQ(FileIO::linkOnTheWay(ours, test::testHome() / "other/a.plist"), ours) << "not below the folder";
    EXPECT_TRUE(FileIO::removeLeftoverTemporariesIn(ours, true, std::chrono::seconds(0)).empty());
    EXPECT_TRUE(fs::exists(leftover));
}

// Missing parent folders are created, and a second write replaces the content and applies the
// narrower mode. The single entry counted in the folder at the end shows that both temporary files
// are gone.
TEST(FileIOTest, AtomicWriteCreatesFoldersReplacesContentAndLeavesNoTemporaryFile) {
    const auto path = test::testHome() / "a" / "b" / "file.txt";
    FileIO::writeAtomically(path, std::string_view("first"));
    FileIO::writeAtomically(path, std::string_view("second"), 0600);
    EXPECT_EQ(FileIO::readText(path), "second");
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
    EXPECT_EQ(FileIO::read(test::testHome() / "missing"), std::nullopt);
}

// The resulting rights are those that both the old file and the writer allow: 0640 and 0604 share
// only 0600.
TEST(FileIOTest, AReplacedFileNeverGainsRightsItDidNotHave) {
    const auto path = test::testHome() / "file.txt";
    const struct {
        unsigned before, asked, after;
    } cases[] = {
        {0600, 0644, 0600},  // narrowed by the user: stays narrow
        {0444, 0644, 0444},  // read-only stays read-only
        {0644, 0600, 0600},  // the writer may narrow
        {0640, 0604, 0600},
    };
    for (const auto& c : cases) {
        FileIO::writeAtomically(path, std::string_view("old"), 0644);
        // Set by chmod because it applies the mode exactly, whereas a mode given on creation is
        // subject to the umask.
        ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
        FileIO::writeAtomically(path, std::string_view("new"), c.asked);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.after) << std::oct << c.before << " asked " << c.asked;
        EXPECT_EQ(FileIO::readText(path), "new");
        // Each row starts without a file; otherwise the rights left by the previous one would
        // limit the first write of the next.
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// Cuts toward zero, so -1.5 gives -1 and not -2. Converting NaN or an out-of-range double to an
// integer is undefined in C++, so NaN is mapped to 0 and values too large or too small to the
// nearest limit of int64_t.
TEST(WholeNumberTest, TruncatesAndNeverOverflows) {
    EXPECT_EQ(wholeNumber(44100.9), 44100);
    EXPECT_EQ(wholeNumber(-1.5), -1);
    EXPECT_EQ(wholeNumber(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(wholeNumber(std::numeric_limits<double>::infinity()), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(wholeNumber(-std::numeric_limits<double>::infinity()), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(wholeNumber(1e300), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace fw
