// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/DescriptorLimit.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace fw::DescriptorLimit {
namespace {

// Raises this process's soft descriptor limit and keeps the earlier value so that child programs
// can run under it. raise() stores that value here and in the environment. commandWithFoundLimit()
// reads it from here to wrap a command in a shell, while lowerToInherited() reads the environment
// in a child. Zero here means that nothing was raised.
std::atomic<std::uint64_t> foundLimit{0};

std::optional<std::string> inPath(const std::string& program) {
    // A name with a slash is a path already, so PATH is not searched.
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0 ? std::optional(program) : std::nullopt;
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = rest.find(':');
        // Without a colon, substr takes all that is left. An empty entry, as in "/opt/bin::/bin",
        // means the current folder.
        const std::string_view folder = rest.substr(0, colon);
        const std::string candidate =
            (folder.empty() ? std::string(".") : std::string(folder)) + "/" + program;
        // Directories can pass the X_OK test too, so they are excluded separately.
        if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate))
            return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace

std::uint64_t raise() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    rlim_t wanted = limit.rlim_max;
    // An unlimited hard limit still stops at what the kernel lets one process open.
    std::uint64_t kernelMost = 0;
    if (std::ifstream("/proc/sys/fs/nr_open") >> kernelMost && kernelMost > 0)
        wanted = std::min<rlim_t>(wanted, static_cast<rlim_t>(kernelMost));
    // With soft 1024 and hard 524288, the soft limit becomes 524288 and 1024 is remembered. The
    // hard limit stays as it was.
    if (wanted > limit.rlim_cur) {
        rlimit raised = limit;
        raised.rlim_cur = wanted;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            foundLimit.store(static_cast<std::uint64_t>(limit.rlim_cur));
            ::setenv(environmentName, std::to_string(limit.rlim_cur).c_str(), 1);
            return static_cast<std::uint64_t>(raised.rlim_cur);
        }
    }
    // Nothing raised: a name inherited from a program that raised its own is not this one's.
    ::unsetenv(environmentName);
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

std::optional<std::uint64_t> found() {
    const std::uint64_t limit = foundLimit.load();
    return limit ? std::optional(limit) : std::nullopt;
}

std::optional<std::vector<std::string>> commandWithFoundLimit(std::vector<std::string> argv) {
    if (argv.empty()) return std::nullopt;
    const auto program = inPath(argv.front());
    if (!program) return std::nullopt;
    argv.front() = *program;
    const auto limit = found();
    if (!limit) return argv;
    // "$0" is the program, "$@" its arguments, each word as given.
    std::vector<std::string> command{"/bin/sh", "-c",
                                     "ulimit -S -n " + std::to_string(*limit) + "; exec \"$0\" \"$@\""};
    // The words follow the script as separate arguments, so the shell does not parse them again
    // and they need no quoting.
    command.insert(command.end(), std::make_move_iterator(argv.begin()), std::make_move_iterator(argv.end()));
    return command;
}

void lowerToInherited() {
    const char* named = std::getenv(environmentName);
    std::uint64_t limit = 0;
    if (!named ||
        std::from_chars(named, named + std::char_traits<char>::length(named), limit).ec != std::errc() ||
        limit == 0)
        return;
    rlimit now{};
    // Only ever lowers: a process already at or below the named limit keeps its own.
    if (::getrlimit(RLIMIT_NOFILE, &now) != 0 || now.rlim_cur <= limit) return;
    now.rlim_cur = static_cast<rlim_t>(limit);
    ::setrlimit(RLIMIT_NOFILE, &now);
}

}  // namespace fw::DescriptorLimit
