// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/PlistShape.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <string_view>
#include <vector>

#include "Foundation/DecodingError.hpp"

namespace fw::PlistShape {
namespace {

[[noreturn]] void refuse(std::string reason) { throw DecodingError({}, std::move(reason)); }

[[noreturn]] void tooDeep(int maxDepth) {
    refuse(fmt::format("zu tief verschachtelt (mehr als {} Ebenen)", maxDepth));
}

[[noreturn]] void tooMany(std::size_t maxValues) { refuse(fmt::format("zu viele Werte (mehr als {})", maxValues)); }

[[noreturn]] void damaged(std::string_view what) { refuse(fmt::format("beschädigte Property-Liste ({})", what)); }

// --- Binary ("bplist00") -----------------------------------------------------------------------------------

constexpr std::string_view binaryMagic = "bplist00";
constexpr std::size_t trailerSize = 32;

class BinaryList {
public:
    BinaryList(std::span<const std::uint8_t> bytes, const PlistLimits& limits) : bytes_(bytes), limits_(limits) {
        if (bytes.size() < binaryMagic.size() + trailerSize) damaged("zu kurz");
        const std::size_t trailer = bytes.size() - trailerSize;
        offsetSize_ = bytes[trailer + 6];
        refSize_ = bytes[trailer + 7];
        count_ = number(trailer + 8, 8);
        const std::uint64_t root = number(trailer + 16, 8);
        tableAt_ = number(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) damaged("Feldbreiten");
        if (count_ == 0 || root >= count_) damaged("Wurzel");
        // Objects no value reaches are of no use; more of them than values allowed is not a list we read.
        if (count_ > limits.maxValues) tooMany(limits.maxValues);
        if (tableAt_ < binaryMagic.size() || tableAt_ > trailer || count_ > (trailer - tableAt_) / offsetSize_)
            damaged("Offset-Tabelle");
        root_ = root;
    }

    /// Walks every value reachable from the root once, deepest first, without recursion.
    void check() {
        std::vector<std::uint8_t> state(count_, unvisited);
        std::vector<std::uint8_t> height(count_, 0);
        std::vector<std::uint32_t> values(count_, 0);
        struct Frame {
            std::uint64_t object;
            std::uint64_t refsAt;
            std::uint64_t refCount;
            int level;
            std::uint64_t next = 0;
            // Containers on the deepest path below this one.
            int height = 0;
            std::uint64_t values = 1;
        };
        std::vector<Frame> path;
        const auto enter = [&](std::uint64_t object) {
            const auto children = containerAt(object);
            if (!children) {
                state[object] = done;
                values[object] = 1;
                return;
            }
            if (static_cast<int>(path.size()) >= limits_.maxDepth) tooDeep(limits_.maxDepth);
            state[object] = onPath;
            path.push_back({object, children->first, children->second, static_cast<int>(path.size())});
        };
        enter(root_);
        while (!path.empty()) {
            Frame& frame = path.back();
            if (frame.next < frame.refCount) {
                const std::uint64_t child = number(frame.refsAt + frame.next * refSize_, refSize_);
                ++frame.next;
                if (child >= count_) damaged("Verweis außerhalb");
                if (state[child] == onPath) damaged("Verweis im Kreis");
                if (state[child] == unvisited) enter(child);
                // `frame` may have moved; the child, when finished, is folded in below.
                if (state[child] == done) fold(path.back(), height[child], values[child]);
                continue;
            }
            const Frame finished = frame;
            path.pop_back();
            state[finished.object] = done;
            height[finished.object] = static_cast<std::uint8_t>(finished.height + 1);
            values[finished.object] = static_cast<std::uint32_t>(finished.values);
            if (!path.empty()) fold(path.back(), height[finished.object], finished.values);
        }
    }

private:
    static constexpr std::uint8_t unvisited = 0, onPath = 1, done = 2;

    // A value finished earlier may be met again deeper down: its height counts from here too.
    void fold(auto& frame, int childHeight, std::uint64_t childValues) const {
        frame.height = std::max(frame.height, childHeight);
        if (frame.level + 1 + frame.height > limits_.maxDepth) tooDeep(limits_.maxDepth);
        // Shared values count wherever they are used: the parser builds a copy for each use.
        frame.values += childValues;
        if (frame.values > limits_.maxValues) tooMany(limits_.maxValues);
    }

    std::uint64_t number(std::uint64_t at, unsigned width) const {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) value = value << 8 | bytes_[at + i];
        return value;
    }

    /// Where an array's, set's or dictionary's references start and how many there are; nothing for other
    /// values, which hold no references.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> containerAt(std::uint64_t object) const {
        const std::uint64_t at = number(tableAt_ + object * offsetSize_, offsetSize_);
        if (at < binaryMagic.size() || at >= tableAt_) damaged("Objekt außerhalb");
        const std::uint8_t marker = bytes_[at];
        const unsigned type = marker >> 4;
        if (type != 0xA && type != 0xC && type != 0xD) return std::nullopt;
        std::uint64_t refsAt = at + 1;
        std::uint64_t count = marker & 0xF;
        if (count == 0xF) {
            // The count follows as an integer object of 1, 2, 4 or 8 bytes.
            if (refsAt >= tableAt_ || bytes_[refsAt] >> 4 != 0x1 || (bytes_[refsAt] & 0xF) > 3) damaged("Anzahl");
            const unsigned width = 1u << (bytes_[refsAt] & 0xF);
            if (tableAt_ - refsAt - 1 < width) damaged("Anzahl");
            count = number(refsAt + 1, width);
            refsAt += 1 + width;
        }
        const std::uint64_t room = (tableAt_ - refsAt) / refSize_;
        const std::uint64_t refs = type == 0xD ? 2 : 1;
        if (count > room / refs) damaged("Verweise außerhalb");
        return std::pair{refsAt, count * refs};
    }

    std::span<const std::uint8_t> bytes_;
    const PlistLimits& limits_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t root_ = 0;
    std::uint64_t tableAt_ = 0;
};

// --- XML -------------------------------------------------------------------------------------------------------

// Read as the property-list parser reads it, so that no tag it would see as a container escapes the count:
// processing instructions, comments and the document type are skipped; every value's text runs to its end
// tag, with comments and CDATA sections in it; anything else is refused.
class XMLList {
public:
    XMLList(std::string_view text, const PlistLimits& limits) : text_(text), limits_(limits) {}

    void check() {
        int depth = 0;
        std::size_t values = 0;
        for (;;) {
            skipSpace();
            if (pos_ >= text_.size()) return;
            if (text_[pos_] != '<') damaged("Text außerhalb eines Elements");
            ++pos_;
            if (consume("?")) {
                skipPast("?>");
            } else if (consume("!--")) {
                skipPast("-->");
            } else if (consume("!DOCTYPE")) {
                const auto end = text_.find_first_of("[>", pos_);
                if (end == text_.npos) damaged("DOCTYPE");
                pos_ = end + 1;
                if (text_[end] == '[') skipPast("]>");
            } else if (peek('!')) {
                damaged("unbekannte Markierung");
            } else {
                const Tag tag = readTag();
                if (tag.name.starts_with('/')) {
                    const auto closed = tag.name.substr(1);
                    if (closed == "dict" || closed == "array") depth = std::max(depth - 1, 0);
                    else if (closed != "plist") damaged("unerwartetes Ende-Tag");
                    continue;
                }
                if (tag.name == "plist") continue;
                if (++values > limits_.maxValues) tooMany(limits_.maxValues);
                if (tag.name == "dict" || tag.name == "array") {
                    // An empty one counts as a level too, as it does in a binary list.
                    if (depth + 1 > limits_.maxDepth) tooDeep(limits_.maxDepth);
                    if (!tag.empty) ++depth;
                } else if (isTextValue(tag.name)) {
                    if (!tag.empty) skipText(tag.name);
                } else {
                    damaged("unbekanntes Element");
                }
            }
        }
    }

private:
    struct Tag {
        std::string_view name;
        bool empty = false;
    };

    static bool isTextValue(std::string_view name) {
        static constexpr std::array<std::string_view, 8> names{"key",  "string", "integer", "real",
                                                               "data", "date",   "true",    "false"};
        return std::ranges::find(names, name) != names.end();
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    void skipSpace() {
        while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
    }

    bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

    bool consume(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    void skipPast(std::string_view end) {
        const auto at = text_.find(end, pos_);
        if (at == text_.npos) damaged("unvollständig");
        pos_ = at + end.size();
    }

    // After "<": the name up to a space or bracket, then anything up to ">"; "/" before it marks an empty
    // element.
    Tag readTag() {
        const std::size_t begin = pos_;
        const auto nameEnd = text_.find_first_of(" \t\r\n<>", pos_);
        if (nameEnd == text_.npos) damaged("unvollständig");
        const auto close = text_.find_first_of("<>", nameEnd);
        if (close == text_.npos || text_[close] != '>') damaged("Tag ohne „>“");
        Tag tag{text_.substr(begin, nameEnd - begin)};
        if (close > begin && text_[close - 1] == '/') {
            tag.empty = true;
            if (close - 1 < nameEnd) tag.name = text_.substr(begin, close - 1 - begin);
        }
        pos_ = close + 1;
        return tag;
    }

    void skipText(std::string_view name) {
        for (;;) {
            const auto open = text_.find('<', pos_);
            if (open == text_.npos) damaged("unvollständig");
            pos_ = open + 1;
            if (consume("!--")) {
                skipPast("-->");
            } else if (consume("![CDATA[")) {
                skipPast("]]>");
            } else if (consume("/")) {
                if (!consume(name)) damaged("unerwartetes Ende-Tag");
                skipSpace();
                if (!consume(">")) damaged("unerwartetes Ende-Tag");
                return;
            } else {
                damaged("Element in einem Text");
            }
        }
    }

    std::string_view text_;
    const PlistLimits& limits_;
    std::size_t pos_ = 0;
};

}  // namespace

void check(std::span<const std::uint8_t> bytes, const PlistLimits& limits) {
    if (bytes.size() > limits.maxBytes)
        refuse(fmt::format("zu groß ({} Bytes, höchstens {})", bytes.size(), limits.maxBytes));
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The parser takes every list without the binary mark for XML.
    if (text.starts_with(binaryMagic))
        BinaryList(bytes, limits).check();
    else
        XMLList(text, limits).check();
}

}  // namespace fw::PlistShape
