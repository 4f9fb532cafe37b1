// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "FerrowaveCore/Devices/AudioProcessLister.hpp"
#include "FerrowaveCore/Devices/ProcessTap.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using Category = FWLog::Category;

// Process changes come in bursts (a program starting spawns helpers); one reaction after the last.
constexpr Duration kTapReactionDelay = 1s;

// The process objects of every program source, from one reading of the process list.
std::map<std::string, std::vector<AudioObjectID>, std::less<>> programObjects(
    const std::vector<PatchEndpoint>& apps) {
    // System audio is left out because it is no single program. The resulting map has no entry for
    // it, so callers must deal with that UID before they look up the others with at(), which
    // throws for a missing key.
    std::vector<std::string> uids;
    for (const auto& app : apps)
        if (app.uid != GraphStore::systemAudioUID) uids.push_back(app.uid);
    return AudioProcessLister::processObjectIDs(uids);
}

}  // namespace

// One notice is shown at a time: a denial outranks a tap error, and that outranks the unidentified
// own process. With none of them set the result is empty.
std::optional<std::string> GraphStore::SystemAudioNotices::strongest() const {
    if (denied) return denied;
    if (tapError) return tapError;
    return ownProcess;
}

GraphStore::GatheredTaps GraphStore::gatherTaps(const std::vector<PatchEndpoint>& appSources,
                                                SystemAudioNotices& notices) {
    // taps and sourceUIDs grow together through keep, so entry i of one belongs to entry i of the
    // other. A source whose tap fails is in neither list, which keeps the positions aligned.
    GatheredTaps gathered;
    const auto keep = [&gathered](const std::string& uid, const std::shared_ptr<ProcessTap>& tap) {
        gathered.taps.push_back(tap);
        gathered.sourceUIDs.push_back(uid);
    };
    // A tap that cannot be made leaves its source silent; the patch starts without it.
    const auto failed = [&notices](const ProcessTapError& error) {
        // The first tap error is kept and later ones do not overwrite it, so the notice names the
        // earliest failure of this pass.
        if (!notices.tapError) notices.tapError = error.description();
    };

    const auto objectsByProgram = programObjects(appSources);
    for (const auto& app : appSources) {
        const std::string& uid = app.uid;
        if (uid == systemAudioUID) {
            // The system tap is cached without process objects, because it covers everything
            // except one process. Finding the entry is enough to reuse it; there is no set to
            // compare.
            if (const auto* cached = run_.cachedTap(uid)) {
                keep(uid, cached->tap);
                continue;
            }
            // Everything but this program: the patch's own output must never come back into it.
            const auto own = AudioProcessLister::ownProcessObjectID();
            // Without its own process object the program could not be excluded from the tap, so no
            // tap is made at all. The source is skipped and the other sources are still gathered.
            if (!own) {
                FWLog::error(Category::taps,
                             tagged("System-Tap") +
                                 ": eigene PID nicht übersetzbar — Tap NICHT erzeugt (Rückkopplungsschutz)");
                notices.ownProcess = localized(
                    "System-Audio-Quelle übersprungen: eigener Prozess nicht identifizierbar "
                    "(Rückkopplungsschutz).");
                continue;
            }
            try {
                auto tap = ProcessTap::makeGlobalExcluding({*own});
                run_.cacheTap(uid, PatchRun::TapCacheEntry{tap, {}});
                keep(uid, tap);
            } catch (const ProcessTapError& error) {
                failed(error);
            }
            continue;
        }

        // A program's tap also takes the processes it starts later: one not running yet is heard from its
        // first sound on, without waiting for the reaction to its start.
        const std::vector<AudioObjectID>& ids = objectsByProgram.at(uid);
        // std::includes needs both ranges sorted, which is why the IDs go into a set. A cached tap
        // is reused if it covers every current process: {10, 11, 12} covers {10, 12}, but not {10,
        // 13}. A program with no process is covered by any cached tap.
        const std::set<AudioObjectID> objects(ids.begin(), ids.end());
        const auto* cached = run_.cachedTap(uid);
        if (cached &&
            std::includes(cached->objects.begin(), cached->objects.end(), objects.begin(), objects.end())) {
            keep(uid, cached->tap);
            // The tap's whole set is recorded, including processes that have ended since, because
            // the set describes what the tap was made for.
            gathered.objects.insert(cached->objects.begin(), cached->objects.end());
            FWLog::debug(Category::taps, uid + ": Tap bleibt am Leben (Cache-Treffer)");
            continue;
        }
        if (cached) {
            const auto fresh = std::count_if(objects.begin(), objects.end(),
                                             [&](AudioObjectID id) { return !cached->objects.contains(id); });
            FWLog::info(Category::taps,
                        fmt::format("{}: Tap wird NEU erzeugt — neue Prozess-Objekte {}, alter Tap stirbt",
                                    uid, fresh));
        } else {
            FWLog::info(Category::taps, uid + ": Tap wird NEU erzeugt — erster Tap");
        }
        try {
            // The cache entry is replaced only after the new tap exists. If making it throws, the
            // old entry stays in the cache, though the source is missing from this result.
            auto tap = ProcessTap::makeForProgram(uid, ids);
            run_.cacheTap(uid, PatchRun::TapCacheEntry{tap, objects});  // the replaced tap goes with its entry
            keep(uid, tap);
            gathered.objects.insert(objects.begin(), objects.end());
        } catch (const ProcessTapError& error) {
            failed(error);
        }
    }
    return gathered;
}

// --- Program changes --------------------------------------------------------------------------------------

void GraphStore::setProgramLists(std::shared_ptr<const ProgramLists> lists) {
    if (lists == hardware_.programLists()) return;
    // Both comparisons must come before the new lists are stored, since they read the old ones
    // from hardware_. Each property is then marked only if its own list differs.
    const bool availableChanged = lists->available != hardware_.availableProcesses();
    const bool runningChanged = lists->running != hardware_.runningAppBundleIDs();
    // Taken even when equal: the patches refreshed together then hold one reading.
    hardware_.setProgramLists(std::move(lists));
    if (availableChanged) edit().mark(PatchChange::Property::availableProcesses);
    if (runningChanged) edit().mark(PatchChange::Property::runningAppBundleIDs);
}

void GraphStore::processLandscapeChanged() { processLandscapeChanged(ProgramLists::current(hardware_.programLists())); }

// The program lists are refreshed even for a stopped patch; the tap work after that concerns a
// running one only. It compares the programs and processes now present with those the engine
// already has, and schedules a reaction if something is new.
void GraphStore::processLandscapeChanged(std::shared_ptr<const ProgramLists> programs) {
    const auto scope = edit();
    setProgramLists(std::move(programs));
    if (!isRunning_) return;

    std::set<std::string> live;
    std::set<AudioObjectID> objects;
    const auto apps = document_.engineAppSources();
    const auto objectsByProgram = programObjects(apps);
    for (const auto& app : apps) {
        if (app.uid == systemAudioUID) {
            live.insert(app.uid);
            continue;
        }
        const auto& ids = objectsByProgram.at(app.uid);
        // A program without processes is not live. It can therefore not cause a rebuild here, and
        // if it was active it may be reported as quit below.
        if (ids.empty()) continue;
        live.insert(app.uid);
        objects.insert(ids.begin(), ids.end());
    }
    // Only additions count as a change. With A and B active, live A alone gives no change and B as
    // quit, while live A and C gives a change. Sets are used because set_difference needs sorted
    // input.
    const std::set<std::string> active(activeTapBundleIDs_.begin(), activeTapBundleIDs_.end());
    const bool appsChanged =
        std::any_of(live.begin(), live.end(), [&](const std::string& uid) { return !active.contains(uid); });
    std::vector<std::string> quit;
    std::set_difference(active.begin(), active.end(), live.begin(), live.end(), std::back_inserter(quit));
    // A tap that has never had a process waits for its program to start: that program has not quit.
    std::erase_if(quit, [this](const std::string& uid) {
        const auto* cached = run_.cachedTap(uid);
        return !cached || cached->objects.empty();
    });
    // A program that quits keeps its tap and its place in the engine: it is heard again when it returns.
    if (!quit.empty() && !appsChanged)
        FWLog::info(Category::taps, fmt::format("App(s) beendet — {}: Slot bleibt reserviert, kein Neuaufbau",
                                                fmt::join(quit, ", ")));
    // This catches an active program that has started another process, or a waiting one that has
    // started at all: the list of programs is the same, but an object appears that is not among
    // the tapped ones.
    const auto newObjects = std::count_if(objects.begin(), objects.end(),
                                          [&](AudioObjectID id) { return !run_.tappedObjects().contains(id); });
    FWLog::debug(Category::taps, fmt::format("Prozess-Landschaft: apps geändert={} · neue Objekte={} · getappte Objekte={}",
                                             appsChanged, newObjects, run_.tappedObjects().size()));
    if (!appsChanged && newObjects == 0) return;

    // By the time the delay is over the store may be gone or the patch stopped, so both are
    // checked again. A new program needs a rebuild, because the engine has no place for it; new
    // processes of known programs only need their taps exchanged.
    run_.scheduleTapWork(DispatchQueue::main().asyncAfter(kTapReactionDelay, [weak = weakRef(), appsChanged] {
        GraphStore* self = weak.get();
        if (!self || !self->isRunning()) return;
        if (appsChanged)
            self->rebuild("Tap-Nachführung: Apps geändert");
        else
            self->refreshTapsInPlace();
    }));
}

// Exchanges taps without rebuilding the engine. The new taps and cache entries are collected in
// locals, and run_ keeps its old state until the engine has accepted the exchange. Every case that
// cannot be done in place ends in a rebuild and returns.
void GraphStore::refreshTapsInPlace() {
    const auto scope = edit();
    if (!isRunning_ || !run_.engine()) return;
    const MonoTime began = Clock::now();
    PatchEngine::Taps taps;
    PatchRun::TapCache cache;
    std::vector<std::string> replaced;
    std::set<AudioObjectID> objects;
    std::vector<std::string> uids;

    const auto apps = document_.engineAppSources();
    const auto objectsByProgram = programObjects(apps);
    for (const auto& app : apps) {
        // Each source that is kept adds one tap and one UID in the same pass, so the two lists
        // stay parallel. This order is compared with the engine's sources further down.
        const std::string& uid = app.uid;
        const auto* cached = run_.cachedTap(uid);
        if (uid == systemAudioUID) {
            if (!cached) {
                rebuild("Tap-Nachführung (System-Tap fehlt)");
                return;
            }
            taps.push_back(cached->tap);
            cache.emplace(uid, *cached);
            uids.push_back(uid);
            continue;
        }
        const auto& ids = objectsByProgram.at(uid);
        // A program with neither a process nor a tap has no place in the engine and is left out of
        // the lists.
        if (ids.empty()) {
            // Quit: its tap stays in place until the program returns or its card goes.
            if (!cached) continue;
            taps.push_back(cached->tap);
            cache.emplace(uid, *cached);
            uids.push_back(uid);
            objects.insert(cached->objects.begin(), cached->objects.end());
            continue;
        }
        // The same coverage test as in gatherTaps: with a cached {10, 11}, a current {10} keeps
        // the tap and a current {10, 12} makes a new one.
        const std::set<AudioObjectID> current(ids.begin(), ids.end());
        if (cached && std::includes(cached->objects.begin(), cached->objects.end(), current.begin(), current.end())) {
            taps.push_back(cached->tap);
            cache.emplace(uid, *cached);
        } else {
            try {
                auto tap = ProcessTap::makeForProgram(uid, ids);
                taps.push_back(tap);
                cache[uid] = PatchRun::TapCacheEntry{std::move(tap), current};
                replaced.push_back(uid);
            } catch (const ProcessTapError& error) {
                FWLog::warn(Category::taps,
                            uid + ": Ersatz-Tap nicht erzeugbar (" + error.description() + ") — Rückfall auf Neuaufbau");
                rebuild("Tap-Nachführung (Fallback: Tap)");
                return;
            }
        }
        uids.push_back(uid);
        // Only the current processes are recorded for a running program, even if its reused tap
        // was made for more. With a cached {10, 11} and a current {10}, 11 drops out of the tapped
        // objects.
        objects.insert(current.begin(), current.end());
    }

    // The order counts as well as the content, as this compares two vectors. The exchange hands
    // over a bare list of taps without UIDs, so the list must match the engine's sources place by
    // place.
    if (uids != activeTapBundleIDs_) {
        rebuild("Tap-Nachführung: Apps geändert");
        return;
    }
    // No tap was replaced, so the engine and the cache stay as they are. The object set is still
    // updated, so that the next process change is compared with the present state.
    if (replaced.empty()) {
        run_.setTappedObjects(std::move(objects));
        return;
    }
    if (!run_.engine()->replaceTaps(taps)) {
        // The new taps go with this pass; the cache keeps the old ones for the rebuild to judge.
        rebuild("Tap-Nachführung (Fallback: Umhängen abgelehnt)");
        return;
    }
    // This must follow the successful exchange: until then the old cache keeps the old taps alive
    // while the engine may still be reading from them.
    run_.replaceTapCache(std::move(cache));  // the replaced taps' entries go, and with them the old taps
    run_.setTappedObjects(std::move(objects));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
    FWLog::info(Category::graph, fmt::format("{} {} in {} ms — kein Neuaufbau", tagged("tap-swap"),
                                             fmt::join(replaced, ", "), elapsed));
}

// --- Pruning -----------------------------------------------------------------------------------------------

void GraphStore::pruneTapsToOwnedCards() {
    // The sources the document lists for the engine decide which taps stay. Whether a program is
    // running plays no part, so one that has quit keeps its tap while its source is listed. A pass
    // that releases nothing logs nothing.
    std::set<std::string> owned;
    for (const auto& app : document_.engineAppSources()) owned.insert(app.uid);
    const std::vector<std::string> released = run_.releaseTaps(owned);
    if (released.empty()) return;
    FWLog::info(Category::taps, fmt::format("Taps freigegeben (Karte weg) — {}: Apps spielen wieder direkt",
                                            fmt::join(released, ", ")));
}

}  // namespace fw
