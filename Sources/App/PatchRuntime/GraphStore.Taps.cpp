// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "FerrowaveCore/Devices/AudioProcessLister.hpp"
#include "FerrowaveCore/Devices/ProcessTap.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Localization.hpp"

namespace fw {
namespace {

using Category = FWLog::Category;

}  // namespace

std::optional<std::string> GraphStore::SystemAudioNotices::strongest() const {
    if (denied) return denied;
    if (tapError) return tapError;
    return ownProcess;
}

GraphStore::GatheredTaps GraphStore::gatherTaps(const std::vector<PatchEndpoint>& appSources,
                                                SystemAudioNotices& notices) {
    GatheredTaps gathered;
    const auto keep = [&gathered](const std::string& uid, const std::shared_ptr<ProcessTap>& tap) {
        gathered.taps.push_back(tap);
        gathered.sourceUIDs.push_back(uid);
    };
    // A tap that cannot be made leaves its source silent; the patch starts without it.
    const auto failed = [&notices](const ProcessTapError& error) {
        if (!notices.tapError) notices.tapError = error.description();
    };

    for (const auto& app : appSources) {
        const std::string& uid = app.uid;
        if (uid == systemAudioUID) {
            if (const auto cached = tapCache_.find(uid); cached != tapCache_.end()) {
                keep(uid, cached->second.tap);
                continue;
            }
            // Everything but this program: the patch's own output must never come back into it.
            const auto own = AudioProcessLister::ownProcessObjectID();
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
                tapCache_[uid] = TapCacheEntry{tap, {}};
                keep(uid, tap);
            } catch (const ProcessTapError& error) {
                failed(error);
            }
            continue;
        }

        const std::vector<AudioObjectID> ids = AudioProcessLister::processObjectIDs(uid);
        if (ids.empty()) continue;  // not running: it gets its tap when it starts
        const std::set<AudioObjectID> objects(ids.begin(), ids.end());
        const auto cached = tapCache_.find(uid);
        if (cached != tapCache_.end() &&
            std::includes(cached->second.objects.begin(), cached->second.objects.end(), objects.begin(),
                          objects.end())) {
            keep(uid, cached->second.tap);
            gathered.objects.insert(cached->second.objects.begin(), cached->second.objects.end());
            FWLog::debug(Category::taps, uid + ": Tap bleibt am Leben (Cache-Treffer)");
            continue;
        }
        if (cached != tapCache_.end()) {
            const auto fresh = std::count_if(objects.begin(), objects.end(), [&](AudioObjectID id) {
                return !cached->second.objects.contains(id);
            });
            FWLog::info(Category::taps,
                        fmt::format("{}: Tap wird NEU erzeugt — neue Prozess-Objekte {}, alter Tap stirbt",
                                    uid, fresh));
        } else {
            FWLog::info(Category::taps, uid + ": Tap wird NEU erzeugt — erster Tap");
        }
        try {
            auto tap = ProcessTap::make(ids);
            tapCache_[uid] = TapCacheEntry{tap, objects};  // the replaced tap goes with its entry
            keep(uid, tap);
            gathered.objects.insert(objects.begin(), objects.end());
        } catch (const ProcessTapError& error) {
            failed(error);
        }
    }
    return gathered;
}

void GraphStore::pruneTapsToOwnedCards() {
    std::set<std::string> owned;
    for (const auto& app : engineAppSources()) owned.insert(app.uid);
    std::vector<std::string> released;
    for (const auto& [uid, entry] : tapCache_)
        if (!owned.contains(uid)) released.push_back(uid);
    if (released.empty()) return;
    FWLog::info(Category::taps, fmt::format("Taps freigegeben (Karte weg) — {}: Apps spielen wieder direkt",
                                            fmt::join(released, ", ")));
    for (const auto& uid : released) tapCache_.erase(uid);
}

}  // namespace fw
