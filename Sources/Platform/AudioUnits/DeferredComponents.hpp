// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>

namespace fw {

/// Adds a source of components (the installed plug-ins) that runs once, before the component catalogue's
/// next lookup, to register what it finds. Lookups wait for it, so it runs off the main queue as long as
/// the catalogue is read there only (installedEffects, instantiate). Thread: any.
void addDeferredComponentProvider(std::function<void()> provider);

}  // namespace fw
