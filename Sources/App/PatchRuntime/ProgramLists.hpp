// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FerrowaveCore/Devices/AudioProcessLister.hpp"

namespace fw {

/// The programs a patch offers as sources and the programs running, as one reading of the process list
/// gives them. The device store reads them once and hands the same lists to every patch it refreshes;
/// they never change once made, so patches share them.
struct ProgramLists {
    /// Processes with a bundle identifier, the program's own left out, that play sound or are regular
    /// applications, in the process list's order.
    std::vector<AudioProcessInfo> available;
    /// The bundle identifiers of the running applications.
    std::set<std::string> running;

    /// Reads the process list once; gives `previous` itself when nothing changed, so that patches
    /// holding it see no change without comparing. Thread: main queue.
    static std::shared_ptr<const ProgramLists> current(std::shared_ptr<const ProgramLists> previous = nullptr);
    /// The shared empty lists.
    static const std::shared_ptr<const ProgramLists>& none();

    friend bool operator==(const ProgramLists&, const ProgramLists&) = default;
};

}  // namespace fw
