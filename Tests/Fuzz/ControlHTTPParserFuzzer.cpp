// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ControlHTTPParserInvariants.hpp"

// libFuzzer entry: every input either parses, fails with one of the server's answers, or waits for
// more bytes, and a parsed request accounts for every byte.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string violation =
        fw::test::controlHTTPParserViolation(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!violation.empty()) {
        std::fprintf(stderr, "control HTTP parser: %s\n", violation.c_str());
        __builtin_trap();
    }
    return 0;
}
