// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/PlistValue.hpp"

namespace fw {
class AudioUnit;
}

/// The user presets of effect units: binary property lists with the extension "plist", one sub-folder per
/// kind of unit, below one folder of the user's data. A preset is the unit's whole state, handed back to the
/// unit unchanged. A preset that cannot be written or read changes nothing; a save for later and an
/// export tell why they wrote nothing. Thread: main queue; the disk is read and written on the save
/// queue, except by the `save` that returns its outcome.
namespace fw::AUPresetStore {

/// The most a preset file is read to, the largest property list the reader takes.
inline constexpr std::size_t maxPresetBytes = PlistLimits{}.maxBytes;

/// The extension of a single preset file passed between users.
inline constexpr std::string_view presetFileExtension = "ferropreset";

/// "presets" in the Application Support folder, computed on each use. Not created here. Nothing is
/// written, created or removed through a link within it, the folder itself included: a linked folder
/// leads outside the user's data, and the write or removal is refused and logged.
std::filesystem::path folder();

/// The folder of one kind of unit, shared by every instance: its type, subtype and manufacturer codes as
/// unsigned decimal numbers joined by "-". Not created here.
std::filesystem::path directory(const AudioUnit& unit);

/// The longest name in bytes: "<name>.plist" and the temporary file it is written through
/// ("<name>.plist.tmp-XXXXXX") must each fit in one file name of 255 bytes.
inline constexpr std::size_t maxNameBytes = 255 - std::string_view(".plist.tmp-XXXXXX").size();

/// Whether `name` may name a preset: not empty, no "/" or NUL, not "." or "..", at most `maxNameBytes`,
/// so that "<name>.plist" always lies inside the unit's folder and can be written there.
bool isValidName(std::string_view name);

/// The preset names of the unit's folder (files ending exactly in ".plist"), sorted as a reader expects,
/// case ignored; an absent folder has none. Read on the save queue, after every preset write and removal
/// asked for before; `done` then runs on the main queue with the names.
void list(const AudioUnit& unit, std::function<void(std::vector<std::string> names)> done);

/// Writes the unit's current full state as the preset `name`, replacing one of that name. False when
/// nothing was written (an invalid name, a unit without state, a file-system failure).
bool save(const std::string& name, const AudioUnit& unit);

/// The same without waiting for the disk: the unit's state is taken now and written on the save queue;
/// `done` then runs on the main queue with why nothing was written, in the user's words ("Kein
/// Speicherplatz auf dem Gerät"), or with nothing when it was.
void save(const std::string& name, const AudioUnit& unit, std::function<void(std::optional<std::string> failure)> done);

/// Sets the unit's full state from the preset `name`, read on the save queue, on the main queue if the unit
/// is still there; `done` then tells whether it was set. The unit stays unchanged when the preset is
/// missing, damaged or not a dictionary.
void load(const std::string& name, std::weak_ptr<AudioUnit> unit, std::function<void(bool loaded)> done);

/// Removes the preset `name` on the save queue; a missing preset or an invalid name does nothing. Lists
/// asked for after it no longer have it.
void remove(const std::string& name, const AudioUnit& unit);

/// Creates the unit's folder if needed and returns it, for the file manager to show.
std::filesystem::path revealFolder(const AudioUnit& unit);

/// "<title>.ferropreset", the file name an export proposes. A "/" in the title becomes "-".
std::string exportFileName(std::string_view title);

/// Writes the unit's current full state as a single preset file at `path` without waiting for the disk:
/// the state is taken now and written on the save queue; `done` then runs on the main queue with why
/// nothing was written (the unit has no state, the file cannot be written), in the user's words, or with
/// nothing when it was.
void exportPreset(const std::filesystem::path& path, const AudioUnit& unit,
                  std::function<void(std::optional<std::string> failure)> done);

/// Whether a dropped file is taken as a preset: its extension is "ferropreset" or "plist", in any case.
bool acceptsDroppedFile(const std::filesystem::path& path);

/// Applies the property list at `path` (any format, its root a dictionary) to the unit and keeps it as a
/// user preset named after the file, replacing one of that name. The file is read and the preset written
/// on the save queue; the unit takes the state on the main queue in between, if it is still there. `done`
/// then runs on the main queue with the preset's name; with nothing, and nothing changed, when the file
/// cannot be read or is not a dictionary, or the unit is gone.
void importPreset(const std::filesystem::path& path, std::weak_ptr<AudioUnit> unit,
                  std::function<void(std::optional<std::string> name)> done);

}  // namespace fw::AUPresetStore
