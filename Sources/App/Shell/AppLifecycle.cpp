// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Shell/AppLifecycle.hpp"

#include <cstdlib>

namespace fw {

void AppLifecycle::exitImmediately(int status) {
    std::_Exit(status);
}

AppLifecycle& AppLifecycle::shared() {
    static AppLifecycle lifecycle;
    return lifecycle;
}

}  // namespace fw
