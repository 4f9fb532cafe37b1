// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdio>
#include <string>

namespace fw::test {

/// Runs a shell command (a server's own tool, in tests and benchmarks that drive a real server); its
/// standard output.
inline std::string runCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

}  // namespace fw::test
