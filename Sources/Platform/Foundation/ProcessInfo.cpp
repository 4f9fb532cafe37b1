// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/ProcessInfo.hpp"

#include <sys/utsname.h>

#include <fstream>

namespace fw::ProcessInfo {
namespace {

// PRETTY_NAME of os-release(5), its quotes removed; empty when there is none.
std::string prettyName() {
    // The first file that has the entry wins, so /etc overrides the copy in /usr/lib. A file that
    // cannot be opened yields no lines, and the loop moves on.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream file(path);
        for (std::string line; std::getline(file, line);) {
            if (!line.starts_with("PRETTY_NAME=")) continue;
            std::string value = line.substr(12);
            // The size check keeps a lone quote from counting as its own closing quote, where
            // size() - 2 would wrap.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

}  // namespace

std::string operatingSystemVersionString() {
    utsname names{};
    const bool known = uname(&names) == 0;
    const std::string kernel = known ? std::string(names.sysname) + " " + names.release : std::string();
    const std::string name = prettyName();
    // Either source may be missing: without a name the kernel stands alone, and with neither the
    // answer is "Linux".
    if (name.empty()) return kernel.empty() ? "Linux" : kernel;
    if (!known) return name;
    return name + " (Kernel " + names.release + ")";
}

}  // namespace fw::ProcessInfo
