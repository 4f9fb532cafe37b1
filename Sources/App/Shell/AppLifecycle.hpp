// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "Foundation/Signal.hpp"

namespace fw {

class AudioUnitNode;

/// The application-wide notifications the device store observes, and the hard exit at the end of
/// termination. The shell emits the signals; tests emit them themselves and record the exit.
/// Thread: main queue.
class AppLifecycle {
public:
    virtual ~AppLifecycle() = default;

    /// The application is about to end; observers save and stop.
    Signal<> willTerminate;
    /// An effect unit that failed in process is to be loaded again out of process; null for an object
    /// that is not a unit.
    Signal<AudioUnitNode*> needsOutOfProcessReload;

    /// Ends the process at once with `status`, without the normal shutdown.
    virtual void exitImmediately(int status);

    /// The program's.
    static AppLifecycle& shared();
};

}  // namespace fw
