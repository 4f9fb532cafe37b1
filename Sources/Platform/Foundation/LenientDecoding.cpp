// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/LenientDecoding.hpp"

#include <algorithm>

namespace fw {
namespace {

constexpr std::size_t maxExamples = 5;

thread_local LenientDecoding* current = nullptr;

}  // namespace

LenientDecoding::LenientDecoding() : outer_(current) { current = this; }

LenientDecoding::~LenientDecoding() { current = outer_; }

LenientDecoding* LenientDecoding::active() noexcept { return current; }

void LenientDecoding::note(const DecodingError& error) {
    ++count_;
    if (examples_.size() < maxExamples) examples_.push_back(error.description());
}

void LenientDecoding::forgetAfter(std::size_t count) {
    count_ = std::min(count_, count);
    if (examples_.size() > count_) examples_.resize(count_);
}

LenientDecoding::Suspended::Suspended() noexcept : suspended_(current) { current = nullptr; }

LenientDecoding::Suspended::~Suspended() { current = suspended_; }

}  // namespace fw
