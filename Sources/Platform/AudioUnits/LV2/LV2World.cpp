// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/LV2/LV2World.hpp"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <array>
#include <cstdlib>
#include <system_error>

namespace fw {

// Keeps the process's single lilv world and builds from it what plug-ins are handed: URI numbers
// and a null-terminated feature list. The constructor settles the search path, loads the bundles
// and points the C map and unmap callbacks back at this object, so that makeFeatures can pass them
// on. URI numbering has its own mutex, separate from the one lock() takes, so a plug-in may call
// map while the world is locked.
LV2World& LV2World::shared() {
    // Never destroyed: the unit catalogue's scan may still be running on its queue when the program exits.
    static auto* world = new LV2World;
    return *world;
}

LV2World::LV2World() : world_(lilv_world_new()) {
    // lilv turns each LV2_PATH entry into a file URI and fails on a relative one, so the entries are made
    // absolute here. Without LV2_PATH lilv falls back to the standard places.
    if (const char* lv2Path = std::getenv("LV2_PATH")) {
        // The error_code overload does not throw when the working directory cannot be read;
        // relative entries are then resolved against the root.
        std::error_code error;
        const std::filesystem::path here = std::filesystem::current_path(error);
        LilvNode* path = lilv_new_string(world_, absoluteSearchPath(lv2Path, error ? "/" : here).c_str());
        lilv_world_set_option(world_, LILV_OPTION_LV2_PATH, path);
        lilv_node_free(path);
    }
    // Loading reads the search path option, so the option has to be set before this call.
    lilv_world_load_all(world_);
    map_.handle = this;
    map_.map = [](LV2_URID_Map_Handle handle, const char* uri) { return static_cast<LV2World*>(handle)->map(uri); };
    unmap_.handle = this;
    unmap_.unmap = [](LV2_URID_Unmap_Handle handle, LV2_URID urid) {
        return static_cast<LV2World*>(handle)->unmap(urid);
    };
}

const LilvNode* LV2World::uri(const char* text) {
    auto [it, added] = nodes_.try_emplace(text, nullptr);
    if (added) it->second = lilv_new_uri(world_, text);
    return it->second;
}

// A number is one more than the URI's position in uris_: the first URI gets 1 and sits at
// uris_[0], which leaves 0 to mean no URI. A URI seen before keeps its number, because try_emplace
// then ignores the new one.
LV2_URID LV2World::map(const char* uri) {
    if (!uri) return 0;
    std::lock_guard guard(mapMutex_);
    auto [it, added] = ids_.try_emplace(uri, static_cast<LV2_URID>(uris_.size() + 1));
    if (added) uris_.emplace_back(uri);
    return it->second;
}

const char* LV2World::unmap(LV2_URID urid) {
    std::lock_guard guard(mapMutex_);
    // A deque never moves its strings, so the text handed out stays valid for the life of the world.
    return urid == 0 || urid > uris_.size() ? nullptr : uris_[urid - 1].c_str();
}

// The options point at fields of storage, the features at its options and the list at its
// features, so they are filled in that order. A copy of storage would still point into the
// original, so it must stay in place while a plug-in can read it.
void LV2World::makeFeatures(Features& storage, double sampleRate, std::uint32_t maximumFrames) {
    storage.maximumFrames = static_cast<std::int32_t>(maximumFrames);
    storage.sampleRate = static_cast<float>(sampleRate);
    const LV2_URID intType = map(LV2_ATOM__Int);
    storage.sequenceType = map(LV2_ATOM__Sequence);
    storage.chunkType = map(LV2_ATOM__Chunk);
    storage.options = {
        {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), intType,
         &storage.minimumFrames},
        {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), intType,
         &storage.maximumFrames},
        {LV2_OPTIONS_INSTANCE, 0, map(LV2_PARAMETERS__sampleRate), sizeof(float), map(LV2_ATOM__Float),
         &storage.sampleRate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    storage.features = {
        {LV2_URID__map, &map_},
        {LV2_URID__unmap, &unmap_},
        {LV2_OPTIONS__options, storage.options.data()},
        {LV2_BUF_SIZE__boundedBlockLength, nullptr},
        {LV2_STATE__loadDefaultState, nullptr},
    };
    // Cleared first so that the same storage can be filled again.
    storage.list.clear();
    for (const LV2_Feature& feature : storage.features) storage.list.push_back(&feature);
    storage.list.push_back(nullptr);
}

// With working directory /w, the path /a:b becomes /a:/w/b: the first pass copies /a and moves
// start to 3, the second adds the colon and resolves b. A trailing colon gives one last empty
// entry and so is kept.
std::string LV2World::absoluteSearchPath(std::string_view lv2Path, const std::filesystem::path& workingDirectory) {
    std::string result;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(lv2Path.find(':', start), lv2Path.size());
        const std::string_view entry = lv2Path.substr(start, end - start);
        if (start > 0) result += ':';
        if (entry.empty() || entry.front() == '/' || entry.front() == '~' || entry.front() == '$')
            result += entry;
        else
            result += (workingDirectory / entry).lexically_normal().string();
        if (end == lv2Path.size()) return result;
        start = end + 1;
    }
}

bool LV2World::supportsFeature(const std::string& uri) {
    // Allocated once and never freed, so the list stays usable while the program exits.
    static const auto& supported = *new std::array<std::string, 7>{
        LV2_URID__map, LV2_URID__unmap, LV2_OPTIONS__options, LV2_BUF_SIZE__boundedBlockLength,
        LV2_STATE__loadDefaultState, LV2_CORE__isLive, LV2_CORE__inPlaceBroken};
    for (const auto& s : supported)
        if (s == uri) return true;
    return false;
}

bool LV2World::supportsInterfaceFeature(const std::string& uri) {
    static const auto& supported = *new std::array<std::string, 9>{
        LV2_URID__map,         LV2_URID__unmap,        LV2_OPTIONS__options,   LV2_UI__parent,           LV2_UI__resize,
        LV2_UI__idleInterface, LV2_UI__noUserResize,   externalInterfaceHost, externalInterfaceClassOld};
    for (const auto& s : supported)
        if (s == uri) return true;
    return false;
}

}  // namespace fw
