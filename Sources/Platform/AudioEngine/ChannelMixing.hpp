// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>

namespace fw::ChannelMixing {

/// Adds `gain` × `in` (inChannels channels) to `out` (outChannels channels), converting the channel
/// count: equal counts map one to one, mono feeds every output channel, a mono output takes the mean
/// of the inputs, and otherwise channels map one to one up to the smaller count.
/// Thread: any (real time safe).
void addConverted(const float* const* in, std::uint32_t inChannels, float* const* out, std::uint32_t outChannels,
                  std::uint32_t frames, float gain) noexcept;

}  // namespace fw::ChannelMixing
