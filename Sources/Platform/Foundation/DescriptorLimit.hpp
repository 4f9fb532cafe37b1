// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The soft limit on open descriptors. The program raises it, so that the clients of its servers and its
/// own files both find descriptors; the programs it starts get the limit it found back, as programs that
/// still use select() go wrong with descriptors above 1024. Thread: any, unless noted.
namespace fw::DescriptorLimit {

/// How our own helper programs learn the limit found: they lower theirs first thing (lowerToInherited).
inline constexpr const char* environmentName = "FERROWAVE_DESCRIPTOR_LIMIT";

/// Raises the soft limit to the hard one (or to the most the kernel lets one process open), remembers the
/// one found and names it in the environment. Returns the soft limit now in force.
/// Thread: program start, before other threads start or read the environment.
std::uint64_t raise();

/// The soft limit found before raise() raised it; none when nothing was raised.
std::optional<std::uint64_t> found();

/// The command line that runs `argv` with the soft limit found: through the shell, whose ulimit sets it
/// before it becomes the program, as neither posix_spawn nor a detached QProcess can set a child's limit.
/// `argv[0]` is looked up in PATH first; none when it is not there (the program could not start).
/// `argv` as it is when nothing was raised.
std::optional<std::vector<std::string>> commandWithFoundLimit(std::vector<std::string> argv);

/// In a helper program: lowers the soft limit to the one the program named in the environment.
void lowerToInherited();

}  // namespace fw::DescriptorLimit
