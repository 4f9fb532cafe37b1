// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/MainThreadCheck.hpp"

#include <cstdio>
#include <cstdlib>

#include "Foundation/DispatchQueue.hpp"

namespace fw {

// Returns silently on the main queue; elsewhere the message goes to stderr before abort(), which
// ends the process without running destructors or exit handlers.
void requireMainThread(const char* what) noexcept {
    if (DispatchQueue::isMainThread()) return;
    std::fprintf(stderr, "%s off the main queue: its observers run on the main queue only\n", what);
    std::abort();
}

}  // namespace fw
