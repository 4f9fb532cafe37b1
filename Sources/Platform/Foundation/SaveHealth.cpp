// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/SaveHealth.hpp"

namespace fw {

SaveHealth& SaveHealth::shared() {
    static SaveHealth instance;
    return instance;
}

void SaveHealth::failed(const std::string& fileName, const std::string& message) {
    auto [it, inserted] = failures_.try_emplace(fileName, message);
    if (!inserted) {
        if (it->second == message) return;
        it->second = message;
    }
    changed();
}

void SaveHealth::succeeded(const std::string& fileName) {
    if (failures_.erase(fileName) != 0) changed();
}

}  // namespace fw
