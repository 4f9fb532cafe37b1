// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Foundation/DecodingError.hpp"

namespace fw {

/// While one lives on a thread, the records read there keep what they can read of a stored file: a value
/// of the wrong type under an optional key reads as absent, an element of a list that does not read is
/// left out (or, in a list by place, read as the list's fallback), and a record that cannot be without
/// the value (a required key, a key that says what the record is) is left out whole. Each is noted here,
/// once per record left out. Without one, such a value throws DecodingError as ever, so that whoever must
/// refuse damaged data (an import) still does. Scopes nest; the innermost notes.
/// Thread: the one that made it.
class LenientDecoding {
public:
    LenientDecoding();
    ~LenientDecoding();
    LenientDecoding(const LenientDecoding&) = delete;
    LenientDecoding& operator=(const LenientDecoding&) = delete;

    /// The scope of this thread, or none.
    static LenientDecoding* active() noexcept;

    /// How many values were left out or defaulted.
    std::size_t count() const noexcept { return count_; }
    /// The first few of them, each "<path>: <reason>".
    const std::vector<std::string>& examples() const noexcept { return examples_; }

    void note(const DecodingError& error);
    /// Forgets the notes after the first `count`: a record left out whole is one note, not one per value.
    void forgetAfter(std::size_t count);

    /// Reads strictly while it lives, also inside a lenient scope: for values that decide where a record
    /// plays, whose default would play it elsewhere.
    class Suspended {
    public:
        Suspended() noexcept;
        ~Suspended();
        Suspended(const Suspended&) = delete;
        Suspended& operator=(const Suspended&) = delete;

    private:
        LenientDecoding* suspended_;
    };

private:
    LenientDecoding* outer_;
    std::size_t count_ = 0;
    std::vector<std::string> examples_;
};

}  // namespace fw
