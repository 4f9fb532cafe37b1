// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Engine/MatrixRoute.hpp"

namespace fw {

// Converts channel choices to text and back; the reverse lookup compares against this switch, so
// both directions share one set of names.
std::string_view MatrixRoute::toRaw(Channel channel) {
    switch (channel) {
        case Channel::both: return "both";
        case Channel::left: return "left";
        case Channel::right: return "right";
    }
    return "both";
}

std::optional<MatrixRoute::Channel> MatrixRoute::channelFromRaw(std::string_view raw) {
    // A new enumerator must be added here too, or its name parses to nothing.
    for (Channel channel : {Channel::both, Channel::left, Channel::right})
        if (toRaw(channel) == raw) return channel;
    return std::nullopt;
}

}  // namespace fw
