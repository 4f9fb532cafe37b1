// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Time.hpp"

/// A diagnosis of a microphone that stays silent inside a private aggregate device: six short-lived
/// aggregates of different make-up (the built-in microphone with and without the driver's clock, the
/// clock alone, with the taps of a few media programs, without the microphone, with tap auto-start
/// off), each run for 1.5 s with a procedure that only counts its calls; one result line per variant in
/// the log (category bridge). Changes no patch.
/// Thread: any but the main queue and real-time threads (it waits); the debug server runs it on a
/// thread of its own.
namespace fw::MicAggregateProbe {

/// Runs the six variants in order and logs "mictest — fertig". `wait` stands for the measuring time
/// (tests pass one that advances virtual time); by default the calling thread sleeps.
void run(const std::function<void(Duration)>& wait = {});

/// One variant: creates its aggregate, counts its calls over the measuring time and logs the result.
void probe(const std::string& label, const std::vector<std::string>& inputUIDs,
           const std::vector<std::string>& tapUIDs, const std::optional<std::string>& clockUID, bool tapAutoStart,
           const std::function<void(Duration)>& wait);

}  // namespace fw::MicAggregateProbe
