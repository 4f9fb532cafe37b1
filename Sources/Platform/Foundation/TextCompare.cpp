// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/TextCompare.hpp"

#include <unicode/locid.h>
#include <unicode/stringoptions.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/unistr.h>
#include <unicode/usearch.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>

namespace fw {
namespace {

// Compares, searches and reshapes UTF-8 text for users, mostly through ICU. Search and ordering
// share a per-thread German collator that ignores case but not accents, and both fall back to
// simpler byte comparisons when ICU cannot serve them. Number-aware ordering works on bytes alone,
// while case folding, uppercasing and trimming use Unicode data without the collator.
struct CollatorClose {
    void operator()(UCollator* c) const { ucol_close(c); }
};

// One collator per thread: comparing is cheap, making a collator is not.
UCollator* germanCollator() {
    thread_local std::unique_ptr<UCollator, CollatorClose> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, CollatorClose> c(ucol_open("de", &status));
        // A null collator is kept for the thread as well; callers must check for it and use their
        // fallback.
        if (U_FAILURE(status)) c.reset();
        // Secondary strength: accents count, case does not.
        if (c) ucol_setStrength(c.get(), UCOL_SECONDARY);
        return c;
    }();
    return collator.get();
}

std::u16string utf16(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // The first pass only measures: with no buffer ICU reports an overflow and the needed length,
    // so that one error is expected. Ill-formed UTF-8 is a different error and gives an empty
    // string.
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return {};
    std::u16string result(static_cast<std::size_t>(length), u'\0');
    // ICU functions do nothing when handed a failed status, so the overflow must be cleared before
    // the second pass.
    status = U_ZERO_ERROR;
    u_strFromUTF8(result.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    return U_FAILURE(status) ? std::u16string{} : result;
}

bool asciiCaseInsensitiveContains(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
               // The casts matter because tolower() is undefined for negative char values, which
               // UTF-8 bytes above 0x7F can be.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

}  // namespace

bool localizedCaseInsensitiveContains(std::string_view text, std::string_view part) {
    if (part.empty() || text.empty()) return false;
    UCollator* collator = germanCollator();
    const std::u16string haystack = utf16(text);
    const std::u16string needle = utf16(part);
    // Both inputs are non-empty here, so an empty conversion means the text could not be
    // converted.
    if (!collator || haystack.empty() || needle.empty()) return asciiCaseInsensitiveContains(text, part);
    // A part of nothing the collation weighs (NULs, other controls, zero-width characters) would be
    // found at the start of every text: like an empty part, it is found nowhere.
    if (ucol_strcoll(collator, needle.data(), static_cast<int32_t>(needle.size()), u"", 0) == UCOL_EQUAL) return false;
    UErrorCode status = U_ZERO_ERROR;
    // The search refers to the needle, haystack and collator without copying them, so all three
    // must outlive usearch_close().
    UStringSearch* search = usearch_openFromCollator(needle.data(), static_cast<int32_t>(needle.size()),
                                                     haystack.data(), static_cast<int32_t>(haystack.size()),
                                                     collator, nullptr, &status);
    if (U_FAILURE(status)) return asciiCaseInsensitiveContains(text, part);
    const bool found = usearch_first(search, &status) != USEARCH_DONE && U_SUCCESS(status);
    usearch_close(search);
    return found;
}

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    UCollator* collator = germanCollator();
    // Without a collator the order is by bytes, which tells upper from lower case but still gives
    // -1, 0 or 1.
    if (!collator) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                     static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    return result == UCOL_LESS ? -1 : result == UCOL_EQUAL ? 0 : 1;
}

// Walks both texts together, comparing digit runs by value and everything else byte by byte. "Bus
// 10" against "Bus 9" matches up to the digits, then two digits beat one and the result is 1. Zero
// does not mean identical: "Bus 07" and "Bus 7" compare equal.
int numericCompare(std::string_view a, std::string_view b) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Compare the runs by value without converting them: no overflow, however long they are.
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            const std::size_t runA = i;
            const std::size_t runB = j;
            while (i < a.size() && isDigit(a[i])) ++i;
            while (j < b.size() && isDigit(b[j])) ++j;
            const std::string_view digitsA = a.substr(runA, i - runA);
            const std::string_view digitsB = b.substr(runB, j - runB);
            // With leading zeros gone, the longer run is the larger number, and runs of equal
            // length order like their digits. A run of zeros alone becomes empty, so "0" equals
            // "00" and is less than "1".
            if (digitsA.size() != digitsB.size()) return digitsA.size() < digitsB.size() ? -1 : 1;
            if (const int order = digitsA.compare(digitsB); order != 0) return order < 0 ? -1 : 1;
            continue;
        }
        // Unsigned, so bytes of non-ASCII characters sort after ASCII whether or not char is
        // signed.
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    const bool restA = i < a.size();
    const bool restB = j < b.size();
    // One text ran out first: the one with something left is greater, so "Bus" comes before "Bus
    // 1".
    return restA == restB ? 0 : (restA ? 1 : -1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a == b) return true;
    const auto unicode = [](std::string_view text) {
        return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    };
    // Full case folding can change the length, so "Straße" equals "STRASSE"; accents still count.
    return unicode(a).caseCompare(unicode(b), U_FOLD_CASE_DEFAULT) == 0;
}

std::string uppercased(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string upper;
    // The root locale keeps the result independent of the user's language: "i" becomes "I" even on
    // a Turkish system. The text may grow, as "ß" becomes "SS".
    unicode.toUpper(icu::Locale::getRoot()).toUTF8String(upper);
    return upper;
}

std::string trimmingWhitespace(std::string_view text) {
    const auto isSpace = [](UChar32 c) {
        // Tab to carriage return and U+0085 are control characters by category, so the separator
        // test below would miss them.
        if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
        const auto type = u_charType(c);
        return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
    };
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c = 0;
        // An ill-formed sequence gives a negative c, which is no space, so trimming stops there
        // and leaves the bytes alone.
        U8_NEXT(bytes, next, length, c);
        if (!isSpace(c)) break;
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c = 0;
        // Steps back a whole character, never past begin. For text of spaces only, begin has
        // already reached the end, this loop does not run and the result is empty.
        U8_PREV(bytes, begin, previous, c);
        if (!isSpace(c)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

}  // namespace fw
