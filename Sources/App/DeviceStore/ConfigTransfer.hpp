// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "App/PatchModel/PatchConfig.hpp"
#include "App/PatchModel/StoredRanges.hpp"

namespace fw {

class DevicesStore;

/// The whole configuration in one file and back: every patch, the settings of `settingsKeys()` and the
/// user presets of effect units, as one JSON archive. Import and profile loads first write the current
/// configuration beside the data as a backup; profiles are archives in the folder "profiles".
/// The save and open panels and the alerts belong to the user interface; it hands the chosen files in
/// as paths. Thread: main queue; file access is synchronous (the import command's is not, ConfigTransferUI).
namespace ConfigTransfer {

inline constexpr std::string_view formatName = "ferrowave-export";
inline constexpr std::int64_t currentVersion = 1;
/// The file-name extension of exports and profiles, without the dot.
inline constexpr std::string_view fileExtension = "ferrowave";
/// The name the export's save panel proposes.
inline constexpr std::string_view proposedFileName = "Ferrowave.ferrowave";
/// The largest archive read: it carries the presets whole, so it may be larger than the files it is made
/// of.
inline constexpr std::size_t maxArchiveBytes = std::size_t{256} << 20;

/// Why an archive was not taken. `description()` is the user text in the current language.
class TransferError : public std::exception {
public:
    enum class Kind {
        notAnExport,
        newerFormat,
        /// The current configuration could not be saved before it would have been replaced, so it was
        /// left as it is.
        backupFailed,
        /// An archive of the format whose patches could not be used: none at all, two sharing an id,
        /// more than the patch file may hold.
        unusable,
    };

    static TransferError notAnExport();
    static TransferError newerFormat(std::int64_t version);
    /// `reason`: the system's description of what failed.
    static TransferError backupFailed(std::string reason);
    /// `reason`: what is wrong with the patches, a sentence for the user.
    static TransferError unusable(std::string reason);

    Kind kind() const noexcept { return kind_; }
    std::int64_t version() const noexcept { return version_; }
    std::string description() const;
    const char* what() const noexcept override { return description_.c_str(); }

private:
    TransferError(Kind kind, std::int64_t version, std::string reason);

    Kind kind_;
    std::int64_t version_;
    std::string reason_;
    std::string description_;
};

/// A setting as the archive carries it: the bare JSON value.
using SettingValue = std::variant<bool, std::int64_t, double, std::string>;

/// One preset file: its path below the presets folder ("/" between folders) and its bytes.
struct PresetEntry {
    std::string path;
    std::vector<std::uint8_t> data;

    friend bool operator==(const PresetEntry&, const PresetEntry&) = default;
};

/// The whole file.
struct Archive {
    std::string format{formatName};
    std::int64_t version = currentVersion;
    /// ISO 8601 internet date-time in UTC, whole seconds.
    std::string exportedAt;
    std::string appVersion;
    std::vector<PatchConfig> devices;
    std::map<std::string, SettingValue> settings;
    std::vector<PresetEntry> presets;
    /// Names decode() cut to StoredName::maxCharacters; never written.
    std::size_t cutNames = 0;
    /// Values decode() brought into range (StoredRanges); never written.
    StoredRanges::Mended ranges;
};

/// The user-defaults keys that travel with an export, in order.
const std::vector<std::string>& settingsKeys();

// --- Operations on the live setup (need the device store) ------------------------------------------------

/// The archive of every patch of `devices` (their snapshots, in order), the settings and the presets.
std::vector<std::uint8_t> exportData(const DevicesStore& devices);

/// Takes an archive: writes the backup (throws TransferError::backupFailed and changes nothing when it
/// cannot), then replaces presets, settings and every patch. Throws TransferError for data that is not
/// an acceptable archive, with nothing changed.
void importData(const std::vector<std::uint8_t>& data, DevicesStore& devices);

/// The snapshots of every patch of `devices`, in order.
std::vector<PatchConfig> snapshots(const DevicesStore& devices);
/// The last step of an import, once the backup is written and the presets restored: stores the archive's
/// settings and puts its patches in place of every patch, which then find their devices and resume.
void applyImported(const Archive& archive, DevicesStore& devices);

/// The names of the saved profiles, sorted as the user reads them; empty when the folder cannot be listed.
std::vector<std::string> listProfiles();
/// Saves the whole configuration as a profile ("/" in the name becomes "-"); replaces one of that name.
/// Throws FileError when the folder or the file cannot be written or the folder is a link (nothing is
/// written through one), std::invalid_argument for an empty name.
void saveProfile(std::string_view name, const DevicesStore& devices);
/// Replaces every patch by those of the profile, after the backup; settings and presets stay. Throws
/// FileError when the profile cannot be read and TransferError when it is not acceptable.
void loadProfile(std::string_view name, DevicesStore& devices);
/// Removes the profile; a failure is ignored, and nothing is removed through a linked profiles folder.
void deleteProfile(std::string_view name);

// --- The pieces ---------------------------------------------------------------------------------------------

/// The archive of these patches with the stored settings and presets, stamped now.
Archive makeArchive(std::vector<PatchConfig> patches);
/// Pretty-printed JSON with the keys of every object sorted. Text that is not valid UTF-8 is written
/// with replacement characters, so an export never fails on a name.
std::vector<std::uint8_t> encode(const Archive& archive);
/// Reads and validates an archive: any decoding failure or another format → notAnExport; a version of 2
/// or more → newerFormat; patches the start would not load from the patch file, or two patches (or two
/// sources, outputs, chains, filters, routes or link groups of one patch) sharing an id → unusable.
/// Names are cut and values brought into range as the start does with the patch file.
Archive decode(const std::vector<std::uint8_t>& data);
/// Moves the card columns an older archive carries in its settings ("graphGridColumnsV1", one map for
/// every patch) into its patches, each taking only the columns of its own cards, and drops the setting.
void takeLegacyCardColumns(Archive& archive);

/// Every file with the extension "plist" below the presets folder, in the order the file system lists
/// them; unreadable files are skipped, a missing folder gives none.
std::vector<PresetEntry> collectPresets();
/// Writes each preset below the presets folder; entries whose path would lead anywhere else are
/// skipped, as are failed writes. Presets the archive lacks stay.
void restorePresets(const std::vector<PresetEntry>& presets);
/// Where a preset with this archive path is written: the presets folder joined with the path, "." and
/// ".." resolved; nothing for an empty or absolute path and for one that does not end strictly inside
/// the folder.
std::optional<std::filesystem::path> presetTarget(std::string_view path);

/// The whitelisted settings that hold a value of a supported type: Booleans; numbers that are whole and
/// below 10^15 in magnitude as integers, other finite numbers as doubles; strings.
std::map<std::string, SettingValue> collectSettings();
/// Stores the whitelisted settings of the archive, each with its own type; other keys are ignored.
void applySettings(const std::map<std::string, SettingValue>& settings);

/// The archive of the configuration as it is before an import: these patches and settings (taken on the
/// main queue) with the presets on disk. Thread: any.
std::vector<std::uint8_t> backupData(std::vector<PatchConfig> patches, std::map<std::string, SettingValue> settings);

/// Writes `archive` beside the data as "backup-<stamp>.ferrowave" (stamp: the ISO 8601 time with "-" for
/// ":"); when that name is taken, "backup-<stamp>-2.ferrowave" and so on, so no backup replaces another.
/// Returns the file; throws TransferError::backupFailed when it cannot be written.
std::filesystem::path writeBackup(const std::vector<std::uint8_t>& archive);

/// The whole file; throws FileError when it is missing, cannot be read, is no regular file or is larger
/// than maxArchiveBytes (told before a byte is read). `cancelled`, when given, is asked between pieces of
/// the file: once it answers true the read ends with FileError (ECANCELED). Thread: any.
std::vector<std::uint8_t> readArchiveFile(const std::filesystem::path& file, const std::function<bool()>& cancelled = {});

/// The folder "profiles" of the user's data.
std::filesystem::path profilesFolder();
/// The file a profile of this name is saved to: "/" replaced by "-", the extension added.
std::filesystem::path profileFileForSaving(std::string_view name);

}  // namespace ConfigTransfer
}  // namespace fw
