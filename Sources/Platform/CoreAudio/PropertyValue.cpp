// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/PropertyValue.hpp"

#include <numeric>

namespace fw {
namespace {
// Works out the byte size reported for a property value from the kind the variant holds, and adds
// up the channels of a stream configuration. Scalars and references have fixed sizes; lists grow
// with their element count, on top of a header for stream configurations and stream usage. Only
// sizes are computed here; nothing is laid out in memory.
constexpr std::uint32_t kReferenceSize = 8;
constexpr std::uint32_t kBufferListHeader = 8;  // buffer count, padded
constexpr std::uint32_t kBufferSize = 16;       // channels, byte size, data pointer
constexpr std::uint32_t kStreamUsageHeader = 12;
}  // namespace

std::uint32_t StreamConfiguration::totalChannels() const {
    // The typed zero makes the sum run in 32 bits unsigned; a configuration without streams gives
    // 0.
    return std::accumulate(channelsPerStream.begin(), channelsPerStream.end(), std::uint32_t{0});
}

std::uint32_t propertyByteSize(const PropertyValue& value) {
    // One overload per alternative of PropertyValue: a kind added to the variant needs its own
    // here.
    struct Visitor {
        std::uint32_t operator()(std::uint32_t) const { return 4; }
        std::uint32_t operator()(std::int32_t) const { return 4; }
        std::uint32_t operator()(float) const { return 4; }
        std::uint32_t operator()(double) const { return 8; }
        std::uint32_t operator()(const std::string&) const { return kReferenceSize; }
        std::uint32_t operator()(const std::vector<AudioObjectID>& ids) const {
            // An empty list is 0 bytes, which is a valid size and not an error.
            return static_cast<std::uint32_t>(4 * ids.size());
        }
        std::uint32_t operator()(const std::vector<AudioValueRange>& ranges) const {
            return static_cast<std::uint32_t>(16 * ranges.size());
        }
        std::uint32_t operator()(const StreamConfiguration& config) const {
            // Counts streams, not channels: streams of 2 and 6 channels give 8 + 16 * 2 = 40
            // bytes, and no streams give the bare 8.
            return kBufferListHeader + kBufferSize * static_cast<std::uint32_t>(config.channelsPerStream.size());
        }
        std::uint32_t operator()(const PlistValue&) const { return kReferenceSize; }
        std::uint32_t operator()(const std::vector<std::string>&) const { return kReferenceSize; }
        std::uint32_t operator()(const IOProcStreamUsage& usage) const {
            // Each flag counts as 4 bytes although it is stored as a bool: three streams give 12 +
            // 4 * 3 = 24.
            return kStreamUsageHeader + 4 * static_cast<std::uint32_t>(usage.streamIsOn.size());
        }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace fw
