// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/DecodingError.hpp"

namespace fw {

/// While one lives on a thread, the records read there keep what they can read of a stored file: a value
/// of the wrong type under an optional key reads as absent, an element of a list that does not read is
/// left out (or, in a list by place, read as the list's fallback), and a record that cannot be without
/// the value (a required key, a key that says what the record is) is left out whole. A value that says
/// how loud something plays or whether it plays at all reads as its quiet side instead (a mute as muted,
/// a gain as 0), never louder than what was stored, and is noted as silenced under the names of the
/// records it is in, so that the user can be told what to set back. Each is noted here, once per record
/// left out. Without one, such a value throws DecodingError as ever, so that whoever must refuse damaged
/// data (an import) still does. Scopes nest; the innermost notes.
/// Thread: the one that made it.
class LenientDecoding {
public:
    LenientDecoding();
    ~LenientDecoding();
    LenientDecoding(const LenientDecoding&) = delete;
    LenientDecoding& operator=(const LenientDecoding&) = delete;

    /// The scope of this thread, or none.
    static LenientDecoding* active() noexcept;

    /// How many values were left out, defaulted or silenced.
    std::size_t count() const noexcept { return count_; }
    /// The first few of them, each "<path>: <reason>".
    const std::vector<std::string>& examples() const noexcept { return examples_; }
    /// How many of them were read as their quiet side.
    std::size_t silencedCount() const noexcept { return silencedCount_; }
    /// The first few of those as the user finds them: the records they are in, then how they play now
    /// ("„P“ › „Mikro“: stumm").
    const std::vector<std::string>& silenced() const noexcept { return silenced_; }

    void note(const DecodingError& error);
    /// Notes a value read as its quiet side; `now` says how it plays now, in German to be translated
    /// ("stumm", "Pegel 0").
    void noteSilenced(const DecodingError& error, std::string_view now);

    /// How many notes there are of each kind, to forget what follows.
    struct Mark {
        std::size_t notes = 0;
        std::size_t silenced = 0;
    };
    Mark mark() const noexcept { return {count_, silencedCount_}; }
    /// Forgets the notes after `mark`: a record left out whole is one note, not one per value.
    void forgetAfter(Mark mark);

    /// Names the record being read while it lives (a patch, one of its sources), for the silenced values
    /// read inside it. Does nothing without a scope.
    class Label {
    public:
        explicit Label(std::string name);
        ~Label();
        Label(const Label&) = delete;
        Label& operator=(const Label&) = delete;

    private:
        LenientDecoding* scope_;
    };

    /// Reads strictly while it lives, also inside a lenient scope: for values that decide where a record
    /// plays, whose default would play it elsewhere.
    class Suspended {
    public:
        Suspended() noexcept;
        ~Suspended();
        Suspended(const Suspended&) = delete;
        Suspended& operator=(const Suspended&) = delete;

        /// The scope it suspends, or none: where a value it found unreadable may still be noted when the
        /// caller knows better than to leave its record out.
        LenientDecoding* suspended() const noexcept { return suspended_; }

    private:
        LenientDecoding* suspended_;
    };

private:
    LenientDecoding* outer_;
    std::size_t count_ = 0;
    std::vector<std::string> examples_;
    std::size_t silencedCount_ = 0;
    std::vector<std::string> silenced_;
    std::vector<std::string> labels_;
};

}  // namespace fw
