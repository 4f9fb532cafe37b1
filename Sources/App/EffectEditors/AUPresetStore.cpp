// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/EffectEditors/AUPresetStore.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "AudioUnits/AudioUnit.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DecodingError.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/LoadNotices.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/SaveQueue.hpp"
#include "Foundation/TextCompare.hpp"

namespace fs = std::filesystem;

namespace fw::AUPresetStore {
namespace {

// Stores whole effect-unit states as property lists, one folder per kind of unit, and hands them
// back to units. Queued work follows one path: the unit's state or folder is read on the calling
// thread, the disk is touched on the save queue, and the outcome returns to the main queue. Units
// are touched only outside the save queue, which gets paths and states by value and a unit at most
// as a weak reference. Reads go through readDictionary and writes through writeFailure, so size
// limits, link checks and error texts sit in one place each.
constexpr std::string_view presetExtension = ".plist";

// The extension is appended as text rather than set on the path, so a dot in the name survives:
// "Bass 1.5" becomes "Bass 1.5.plist".
std::optional<fs::path> presetFile(const std::string& name, const AudioUnit& unit) {
    if (!isValidName(name)) return std::nullopt;
    return directory(unit) / (name + std::string(presetExtension));
}

std::optional<PlistDictionary> readDictionary(const fs::path& path) {
    // Holds the reason for the one failure that throws nothing: a list that parses but whose root
    // is not a dictionary falls out of the try block with this text.
    std::string problem = "kein Wörterbuch";
    try {
        // Refused by its size before a byte is read: a file of gigabytes would take the memory first.
        const auto bytes = FileIO::readExisting(path, maxPresetBytes);
        // Ends quietly, without the log line and notice that an unreadable file gets.
        if (!bytes) return std::nullopt;
        auto value = PlistValue::parseBounded(*bytes);
        if (auto* dictionary = value.dictionary()) return std::move(*dictionary);
    } catch (const FileError& error) {
        problem = FileIO::reason(error);
    } catch (const DecodingError& error) {
        problem = error.description();
    }
    // The file stays as it is, and so does the unit; the user learns why nothing changed.
    FWLog::warn(FWLog::Category::app, fmt::format("Preset {} nicht lesbar ({}) — nichts übernommen", path.string(), problem));
    // This function runs on the save queue, while the notice is posted from the main queue; the
    // path is captured by copy because the function returns first.
    DispatchQueue::main().async([path] {
        LoadNotices::shared().post("preset:" + path.string(),
                                   localizedFormat("Das Preset „%s“ ist nicht lesbar — nichts wurde übernommen.",
                                                   path.filename().string()));
    });
    return std::nullopt;
}

// Within the presets folder nothing is written or removed through a link: a linked folder leads outside
// our folders. A file the user chose to export to is theirs to place.
bool leadsThroughLink(const fs::path& path) {
    // Purely textual, without touching the disk. With the folder "/d/presets",
    // "/d/presets/1-2-3/A.plist" gives "1-2-3/A.plist" and is checked further; "/d/A.plist" gives
    // "../A.plist" and counts as outside. Both sides are normalised so that inner ".." parts
    // cannot hide where the path ends up.
    const fs::path inside = path.lexically_normal().lexically_relative(folder().lexically_normal());
    if (inside.empty() || *inside.begin() == "..") return false;
    const auto link = FileIO::linkOnTheWay(folder(), path);
    if (!link) return false;
    FWLog::warn(FWLog::Category::app, fmt::format("Preset {} nicht geschrieben oder entfernt: {} ist eine Verknüpfung",
                                                  path.string(), link->string()));
    return true;
}

/// Why the state could not be written to `path`, in the user's words; none when it was.
std::optional<std::string> writeFailure(const fs::path& path, const PlistDictionary& state) {
    if (leadsThroughLink(path)) return localized("Der Ordner ist eine Verknüpfung");
    try {
        FileIO::writeAtomically(path, PlistValue(state).toBinary());
        return std::nullopt;
    } catch (const FileError& error) {
        return FileIO::reason(error);
    }
}

bool writeState(const fs::path& path, const AudioUnit& unit) {
    const auto state = unit.fullState();
    return state && !writeFailure(path, *state);
}

// The state as taken by the caller, written on the save queue; why it was not is told on the main queue.
void writeLater(std::optional<fs::path> path, std::optional<PlistDictionary> state,
                std::function<void(std::optional<std::string> failure)> done) {
    SaveQueue::shared().async([path = std::move(path), state = std::move(state), done = std::move(done)] {
        // The order decides which reason is told: save passes no state along with an invalid name,
        // so the name must be tested first.
        const std::optional<std::string> failure = !path    ? localized("Der Name taugt nicht als Dateiname")
                                                   : !state ? localized("Der Effekt gibt keinen Zustand her")
                                                            : writeFailure(*path, *state);
        if (done) DispatchQueue::main().async([done, failure] { done(failure); });
    });
}

// An absent folder sets the error at once and yields an empty list; an error midway ends the loop
// and keeps the names found so far.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::path& file = it->path();
        // The comparison is exact, so "A.PLIST" is left out, and so is a temporary
        // "A.plist.tmp-abc123", whose extension is ".tmp-abc123".
        if (file.extension() == presetExtension) names.push_back(file.stem().string());
    }
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return localizedCaseInsensitiveCompare(a, b) < 0;
    });
    return names;
}

// Changes only A to Z, independent of the locale; bytes of multi-byte characters pass through
// untouched.
std::string lowercasedASCII(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

}  // namespace

fs::path folder() { return Paths::applicationSupport() / "presets"; }

fs::path directory(const AudioUnit& unit) {
    const auto& codes = unit.componentDescription();
    return folder() / (std::to_string(codes.componentType) + "-" + std::to_string(codes.componentSubType) + "-" +
                       std::to_string(codes.componentManufacturer));
}

bool isValidName(std::string_view name) {
    // The size counts bytes, not characters: the limit works out to 255 - 17 = 238, and an umlaut
    // in UTF-8 uses two of them.
    return !name.empty() && name.size() <= maxNameBytes && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Writes on the calling thread, so it is not ordered with saves and removals still waiting on the
// save queue.
bool save(const std::string& name, const AudioUnit& unit) {
    const auto path = presetFile(name, unit);
    return path && writeState(*path, unit);
}

void save(const std::string& name, const AudioUnit& unit, std::function<void(std::optional<std::string> failure)> done) {
    const auto path = presetFile(name, unit);
    // The state is asked for only when the name is valid.
    writeLater(path, path ? unit.fullState() : std::nullopt, std::move(done));
}

// The folder is worked out before queueing, so the unit may go away meanwhile. Unlike in load,
// `done` is called unchecked and must not be empty.
void list(const AudioUnit& unit, std::function<void(std::vector<std::string> names)> done) {
    SaveQueue::shared().async([folder = directory(unit), done = std::move(done)] {
        auto names = namesIn(folder);
        DispatchQueue::main().async([done, names = std::move(names)]() mutable { done(std::move(names)); });
    });
}

void load(const std::string& name, std::weak_ptr<AudioUnit> unit, std::function<void(bool loaded)> done) {
    // Locked only to find the path. This strong reference is not captured, so a waiting load does
    // not keep the unit alive; a unit already gone leaves no path and ends in done(false).
    const auto target = unit.lock();
    const auto path = target ? presetFile(name, *target) : std::nullopt;
    SaveQueue::shared().async([path, unit = std::move(unit), done = std::move(done)] {
        auto state = path ? readDictionary(*path) : std::nullopt;
        DispatchQueue::main().async([unit, done, state = std::move(state)]() mutable {
            // Locked again because the unit may have gone while the file was read.
            const auto target = unit.lock();
            const bool loaded = state && target;
            if (loaded) target->setFullState(std::move(state));
            if (done) done(loaded);
        });
    });
}

void remove(const std::string& name, const AudioUnit& unit) {
    const auto path = presetFile(name, unit);
    if (!path) return;
    // Queued behind earlier saves, so a save of the same name asked for before is written first
    // and then removed.
    SaveQueue::shared().async([path = *path] {
        if (leadsThroughLink(path)) return;
        std::error_code ignored;
        fs::remove(path, ignored);
    });
}

fs::path revealFolder(const AudioUnit& unit) {
    fs::path path = directory(unit);
    std::error_code ignored;
    // The check is given a path one level below, so that the unit's folder itself lies on the way
    // to it; nothing of that name is created. The path is returned even when no folder was made.
    if (!leadsThroughLink(path / presetExtension)) fs::create_directories(path, ignored);
    return path;
}

std::string exportFileName(std::string_view title) {
    std::string name(title);
    std::replace(name.begin(), name.end(), '/', '-');
    return name + "." + std::string(presetFileExtension);
}

void exportPreset(const fs::path& path, const AudioUnit& unit, std::function<void(std::optional<std::string> failure)> done) {
    // What an export killed while it wrote here left behind goes first, on the same queue.
    SaveQueue::shared().async([path] { FileIO::removeLeftoverTemporaries(path, std::chrono::minutes(1)); });
    // The path is always present here, so the name failure cannot arise.
    writeLater(path, unit.fullState(), std::move(done));
}

bool acceptsDroppedFile(const fs::path& path) {
    // Lowered first, so "Warm.FerroPreset" is accepted, although namesIn lists only the exact
    // ".plist".
    const std::string extension = lowercasedASCII(path.extension().string());
    return extension == "." + std::string(presetFileExtension) || extension == presetExtension;
}

void importPreset(const fs::path& path, std::weak_ptr<AudioUnit> unit,
                  std::function<void(std::optional<std::string> name)> done) {
    // Spares each outcome below its own test for an empty `done`.
    const auto tell = [done](std::optional<std::string> name) {
        if (done) done(std::move(name));
    };
    SaveQueue::shared().async([path, unit = std::move(unit), tell] {
        auto state = readDictionary(path);
        DispatchQueue::main().async([path, unit, tell, state = std::move(state)]() mutable {
            const auto target = unit.lock();
            if (!state || !target) return tell(std::nullopt);
            target->setFullState(std::move(state));
            // "Warm.ferropreset" is kept as "Warm". A stem can be too long for the store though
            // the file exists: 240 bytes plus ".ferropreset" make 252, within a 255-byte file name
            // but over the 238 allowed here.
            std::string name = path.stem().string();
            // A file name the store would refuse still applies to the unit; it is kept under a safe name.
            if (!isValidName(name)) name = "Import";
            // Saves what the unit reports after taking the state, not the bytes of the imported
            // file, so it must follow setFullState.
            save(name, *target, [tell, name](std::optional<std::string>) { tell(name); });
        });
    });
}

}  // namespace fw::AUPresetStore
