// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/LenientDecoding.hpp"

#include <algorithm>

#include "Foundation/Localization.hpp"

namespace fw {
namespace {

// Keeps the scopes of a thread as a chain: each remembers the one before it in outer_, becomes
// current, and puts the old one back when destroyed, so scopes must end in reverse order. The
// counts go on rising after the example lists are full.
constexpr std::size_t maxExamples = 5;
// Each silenced value is one the user may want back: enough of them are kept to name a damaged patch's.
constexpr std::size_t maxSilenced = 20;

thread_local LenientDecoding* current = nullptr;

}  // namespace

LenientDecoding::LenientDecoding() : outer_(current) { current = this; }

LenientDecoding::~LenientDecoding() { current = outer_; }

LenientDecoding* LenientDecoding::active() noexcept { return current; }

void LenientDecoding::note(const DecodingError& error) {
    ++count_;
    if (examples_.size() < maxExamples) examples_.push_back(error.description());
}

void LenientDecoding::noteSilenced(const DecodingError& error, std::string_view now) {
    note(error);
    ++silencedCount_;
    if (silenced_.size() >= maxSilenced) return;
    std::string where;
    for (const auto& label : labels_) {
        if (!where.empty()) where += " › ";
        where += label;
    }
    const std::string how = localized(now);
    // Inside labels A and B, "stumm" becomes "A › B: stumm" when untranslated.
    silenced_.push_back(where.empty() ? how : where + ": " + how);
}

void LenientDecoding::forgetAfter(Mark mark) {
    // The lists hold the earliest notes, so cutting their tail suffices: from 7 notes with 5
    // examples, a mark of 3 leaves 3 of each.
    count_ = std::min(count_, mark.notes);
    if (examples_.size() > count_) examples_.resize(count_);
    silencedCount_ = std::min(silencedCount_, mark.silenced);
    if (silenced_.size() > silencedCount_) silenced_.resize(silencedCount_);
}

// The scope is remembered so that the destructor pops the same one, even if current differs by
// then.
LenientDecoding::Label::Label(std::string name) : scope_(current) {
    if (scope_) scope_->labels_.push_back(std::move(name));
}

LenientDecoding::Label::~Label() {
    if (scope_) scope_->labels_.pop_back();
}

LenientDecoding::Suspended::Suspended() noexcept : suspended_(current) { current = nullptr; }

LenientDecoding::Suspended::~Suspended() { current = suspended_; }

}  // namespace fw
