// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/ControlServer.hpp"

namespace fw {

ControlServer::ControlServer(DevicesStore& devices, Options options)
    : devices_(devices.weakRef()), options_(std::move(options)) {}

ControlServer::~ControlServer() {
    for (const auto& [key, lease] : filterHoldLeases_) lease.cancel();
}

}  // namespace fw
