// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/StandardControlServers.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "App/Control/ControlServer.hpp"
#include "App/Control/DebugServer.hpp"

namespace fw {

// Makes the control server and the debug server for a device store and hands each back as a
// shared_ptr<void>. No copy of that pointer is kept here, so the caller must hold it for as long
// as the server should live. The icon renderer and the window callback are read from the shared
// instance while a server is being made, so setting them afterwards does not reach one that
// exists.
StandardControlServers& StandardControlServers::shared() {
    static StandardControlServers servers;
    return servers;
}

namespace {

/// A port from the environment (test runs), or `fallback`.
std::uint16_t portFrom(const char* variable, std::uint16_t fallback) {
    const char* text = std::getenv(variable);
    if (!text) return fallback;
    const std::string_view port(text);
    std::uint16_t value = 0;
    // Text that does not begin with a digit and a number above 65535, such as 70000, both set an
    // error and give the fallback; 0 is a valid result.
    return std::from_chars(port.data(), port.data() + port.size(), value).ec == std::errc() ? value : fallback;
}

}  // namespace

std::shared_ptr<void> StandardControlServers::makeControlServer(DevicesStore& devices) {
    ControlServer::Options options;
    options.icons = icons_;
    options.port = portFrom("FERROWAVE_CONTROL_PORT", ControlServer::defaultPort);
    return std::make_shared<ControlServer>(devices, std::move(options));
}

std::shared_ptr<void> StandardControlServers::makeDebugServer(DevicesStore& devices) {
    DebugServer::Options options;
    // options.port still holds the debug server's own default here, which serves as the fallback.
    options.port = portFrom("FERROWAVE_DEBUG_PORT", options.port);
    if (debugUI_) options.ui = debugUI_;
    return std::make_shared<DebugServer>(devices, std::move(options));
}

}  // namespace fw
