// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fw {

/// The one lilv world of the process: every LV2 bundle on the search path (LV2_PATH when set, else the
/// standard places), loaded once, and the URI ↔ number map all plug-ins share. lilv's world is not
/// thread-safe: every use of it holds lock().
class LV2World {
public:
    static LV2World& shared();

    /// Thread: any, holding the lock while the world or its nodes are used.
    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
    LilvWorld* world() const noexcept { return world_; }

    /// The URI's node, kept for the life of the world. Thread: any, holding lock().
    const LilvNode* uri(const char* text);

    /// The URID map and unmap plug-ins receive; safe to call from any thread but not in real time.
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid);
    LV2_URID_Map* mapFeature() noexcept { return &map_; }
    LV2_URID_Unmap* unmapFeature() noexcept { return &unmap_; }

    /// Features this host offers a plug-in: the URID map and unmap, the block-length options of
    /// `maximumFrames` at `sampleRate`, and bounded block lengths. The array and what it points at live
    /// in `storage`. Thread: any.
    struct Features {
        std::vector<LV2_Options_Option> options;
        std::vector<LV2_Feature> features;
        std::vector<const LV2_Feature*> list;
        std::int32_t minimumFrames = 1;
        std::int32_t maximumFrames = 0;
        float sampleRate = 0;
        /// Atom types of the empty input sequences and the output buffers of atom ports.
        LV2_URID sequenceType = 0;
        LV2_URID chunkType = 0;
    };
    void makeFeatures(Features& storage, double sampleRate, std::uint32_t maximumFrames);
    /// An interface that opens a window of its own: its class, the older name of that class, and the
    /// feature it is given (through which it says that the user closed its window). The older class name
    /// is the older feature's name too.
    static constexpr const char* externalInterfaceClass = "http://kxstudio.sf.net/ns/lv2ext/external-ui#Widget";
    static constexpr const char* externalInterfaceClassOld = "http://lv2plug.in/ns/extensions/ui#external";
    static constexpr const char* externalInterfaceHost = "http://kxstudio.sf.net/ns/lv2ext/external-ui#Host";

    /// The search path `lv2Path` (colon-separated) with every relative entry taken as relative to
    /// `workingDirectory`; entries lilv expands itself (~, $VARIABLE) and empty ones stay as they are.
    static std::string absoluteSearchPath(std::string_view lv2Path, const std::filesystem::path& workingDirectory);

    /// Whether a plug-in may require the feature `uri`.
    static bool supportsFeature(const std::string& uri);
    /// Whether a plug-in's interface may require the feature `uri`.
    static bool supportsInterfaceFeature(const std::string& uri);

private:
    LV2World();

    std::mutex mutex_;
    LilvWorld* world_ = nullptr;
    std::unordered_map<std::string, LilvNode*> nodes_;

    std::mutex mapMutex_;
    std::unordered_map<std::string, LV2_URID> ids_;
    std::deque<std::string> uris_;
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
};

}  // namespace fw
