// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <exception>

namespace fw::test {

/// The error of type `Error` inside `error`; whatever else it holds propagates and fails the test.
template <typename Error>
Error errorOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e;
    }
}

}  // namespace fw::test
