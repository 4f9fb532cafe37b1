// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/SystemRandom.hpp"

#include <sys/random.h>

#include <random>

namespace fw::SystemRandom {

void fill(std::span<std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    if (done < bytes.size()) {
        // getrandom only fails on kernels older than 3.17; fall back rather than hand out zeros.
        std::random_device device;
        for (; done < bytes.size(); ++done) bytes[done] = static_cast<std::uint8_t>(device());
    }
}

}  // namespace fw::SystemRandom
