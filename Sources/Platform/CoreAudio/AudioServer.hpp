// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>

/// The system's audio server, which hosts the hardware layer and loads its plug-ins (the companion
/// driver among them) from its plug-in folder.
namespace fw::AudioServer {

/// Where the server loads its plug-ins from: a driver bundle placed here is loaded at the next restart.
/// Thread: any.
std::filesystem::path plugInFolder();

/// Restarts the server, so that it loads its plug-ins again: a driver installed, updated or removed
/// in the plug-in folder takes effect. The devices of its plug-ins go away and come back, and clients
/// that used them lose them. Thread: any but an I/O block.
void restart();

}  // namespace fw::AudioServer
