// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

/// Notices across launches which foreign plug-in took the process down while it loaded, without a
/// crash handler. Each id being loaded stays in a marker file from its load's begin() until
/// graceSeconds() after its end(); an id still listed at the next start is a suspect. The first
/// suspicion moves the plug-in out of process for good, a further one puts it on the skip list.
/// Also holds the two process-wide flags of plug-in loading. The guard never logs.
namespace fw::PluginCrashGuard {

enum class Verdict { outOfProcess, skipped };

struct Suspect {
    std::string id;
    Verdict verdict;

    friend bool operator==(const Suspect&, const Suspect&) = default;
};

/// User-defaults key of the skip list (array of ids).
inline constexpr std::string_view skippedDefaultsKey = "pluginsSkippedAfterCrash";

/// Plug-ins of other makers are refused in this run. Set once at start-up, before any unit loads.
/// Thread: any.
bool safeModeThisLaunch();
void setSafeModeThisLaunch(bool on);

/// A foreign unit has been loaded in process in this run; set by the first such load, never cleared.
/// Thread: any (set from the loader's thread).
bool thirdPartyLoadedInProcess();
void setThirdPartyLoadedInProcess();

/// The marker file: "plugin-load-inflight.txt" in the Application Support folder unless set.
/// Thread: any.
std::filesystem::path markerURL();
void setMarkerURL(std::filesystem::path url);

/// Delay between end() and the id leaving the marker file; 20 s unless set. Thread: any.
double graceSeconds();
void setGraceSeconds(double seconds);

/// Marks `id` as loading: counts the load and lists the id in the marker file. Thread: main queue.
void begin(const std::string& id);

/// Returns at once; graceSeconds() later, on the guard's background queue, the load is uncounted and
/// the id leaves the marker file once no other load of it is open. An end() without begin() does no
/// harm. Thread: any.
void end(const std::string& id);

/// Forgets every open load and deletes the marker file, at a clean exit; skip and forced lists stay.
/// Thread: main queue.
void clearAll();

/// At start-up, before any unit loads: turns every id left in the marker file into a verdict, in
/// ascending order — out of process for a fresh suspect (added to the forced list), skipped for one
/// already forced out of process or skipped — stores the skip list sorted and deletes the marker file.
/// Without a marker file: nothing, and the skip list is not touched. Thread: main queue.
std::vector<Suspect> resolveSuspectsFromLastLaunch();

/// The process hosting `id` out of process crashed or stopped answering: the same escalation as a crash
/// found at start-up — forced out of process, or skipped when it already was — decided now, since the
/// program lives on. The skip list is stored sorted. Thread: main queue.
Verdict recordHostCrash(const std::string& id);

/// Takes `id` off the skip list (the list is written even when it did not hold it). Thread: any.
void unskip(const std::string& id);
/// Whether the skip list holds `id`. Thread: any.
bool isSkipped(const std::string& id);

/// Test hook: forgets everything held in memory, as a process that crashed does — open loads, pending
/// end() work, both flags, a set marker location and grace time. The marker file and the settings stay.
void forgetInMemoryState();

}  // namespace fw::PluginCrashGuard
