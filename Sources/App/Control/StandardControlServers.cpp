// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/StandardControlServers.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "App/Control/ControlServer.hpp"

namespace fw {

StandardControlServers& StandardControlServers::shared() {
    static StandardControlServers servers;
    return servers;
}

std::shared_ptr<void> StandardControlServers::makeControlServer(DevicesStore& devices) {
    ControlServer::Options options;
    options.icons = icons_;
    if (const char* text = std::getenv("FERROWAVE_CONTROL_PORT")) {
        const std::string_view port(text);
        std::uint16_t value = 0;
        if (std::from_chars(port.data(), port.data() + port.size(), value).ec == std::errc()) options.port = value;
    }
    return std::make_shared<ControlServer>(devices, std::move(options));
}

}  // namespace fw
