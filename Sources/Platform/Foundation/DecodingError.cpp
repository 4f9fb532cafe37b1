// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/DecodingError.hpp"

#include <utility>

namespace fw {
namespace {

// Builds decoding errors whose path grows by one component at each enclosing level that calls
// within().
std::string describe(const std::string& codingPath, const std::string& reason) {
    return codingPath.empty() ? reason : codingPath + ": " + reason;
}

}  // namespace

// The base class is initialised first, so describe() reads both strings before they are moved
// from.
DecodingError::DecodingError(std::string codingPath, std::string reason)
    : std::runtime_error(describe(codingPath, reason)), codingPath_(std::move(codingPath)), reason_(std::move(reason)) {}

DecodingError DecodingError::within(std::string_view component) const {
    std::string path(component);
    if (!codingPath_.empty()) {
        // An index attaches without a dot: "sources" and "[1].id" give "sources[1].id".
        if (codingPath_.front() != '[') path += '.';
        path += codingPath_;
    }
    return DecodingError(std::move(path), reason_);
}

}  // namespace fw
