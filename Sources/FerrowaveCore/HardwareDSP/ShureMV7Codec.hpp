// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// Framing of the MV7's text protocol: one command per output report, text lines out of an input
/// report. Stateless. Thread: any.
namespace fw::ShureMV7Codec {

/// The command's bytes, cut to one report and zero-filled to its 64 bytes; no terminator is added.
std::vector<std::uint8_t> report(std::string_view command);

/// The report's lines: the ASCII text before its first zero byte, split at line feeds, each trimmed of
/// white space, empty ones dropped. A report holding a byte above 127 before its first zero yields none.
std::vector<std::string> lines(std::span<const std::uint8_t> report);

}  // namespace fw::ShureMV7Codec
