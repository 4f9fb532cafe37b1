// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/ConfigTransfer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/PatchModel/CardColumns.hpp"
#include "App/EffectEditors/AUPresetStore.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "Foundation/Base64.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DecodingError.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/ISO8601.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/JsonReader.hpp"
#include "Foundation/LoadNotices.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/MainBundle.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/StoredName.hpp"
#include "Foundation/TextCompare.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw::ConfigTransfer {
namespace fs = std::filesystem;

// --- Errors -------------------------------------------------------------------------------------------------

TransferError::TransferError(Kind kind, std::int64_t version, std::string reason)
    : kind_(kind), version_(version), reason_(std::move(reason)), description_(description()) {}

// Each factory fills only what description() reads for its kind: the version for newerFormat, the
// reason for backupFailed and unusable. The rest stays 0 or empty.
TransferError TransferError::notAnExport() { return {Kind::notAnExport, 0, {}}; }

TransferError TransferError::newerFormat(std::int64_t version) { return {Kind::newerFormat, version, {}}; }

TransferError TransferError::backupFailed(std::string reason) { return {Kind::backupFailed, 0, std::move(reason)}; }

TransferError TransferError::unusable(std::string reason) { return {Kind::unusable, 0, std::move(reason)}; }

// The constructor calls this to fill description_, so it may read only kind_, version_ and
// reason_, and the class must declare those three ahead of description_.
std::string TransferError::description() const {
    switch (kind_) {
        case Kind::notAnExport: return localized("Diese Datei ist kein Ferrowave-Export.");
        case Kind::newerFormat:
            return localizedFormat("Export aus neuerer Ferrowave-Version (Format %lld) — bitte App aktualisieren.",
                                   static_cast<long long>(version_));
        case Kind::backupFailed:
            return localizedFormat(
                "Die aktuelle Konfiguration ließ sich nicht sichern (%s) — es wurde nichts ersetzt.", reason_);
        case Kind::unusable:
            return localizedFormat("Dieser Ferrowave-Export lässt sich nicht übernehmen: %s", reason_);
    }
    return {};
}

// --- Settings -----------------------------------------------------------------------------------------------

const std::vector<std::string>& settingsKeys() {
    // Both directions use this list: collectSettings() reads these keys and applySettings() drops
    // the others. A new setting must be added here to travel with an export.
    static const std::vector<std::string> keys{
        "ioBufferFrames",   "primeFrames",        "feedbackSoundsEnabled", "debugServerEnabled",
        "graphViewMode",    "graphGridGapV1",     "graphGridColumnsV1",    "laneHeightsV1",
        "drawerHeight",     "uiZoomV2",           std::string(AudioUnitDescriptor::outOfProcessDefaultsKey)};
    return keys;
}

namespace {

/// The setting in which the flow graph once kept every patch's card columns.
constexpr std::string_view legacyCardColumnsKey = "graphGridColumnsV1";

bool isWhitelisted(std::string_view key) {
    const auto& keys = settingsKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A number is written as an integer when it is whole and small enough to be exact; anything else
// numeric as a double. Non-finite numbers have no JSON form and stay out of the archive.
std::optional<SettingValue> numberSetting(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    // 3.0 becomes the integer 3, while 2.5 and 1e15 stay doubles. Below 1e15 a double still holds
    // whole numbers exactly, so the cast loses nothing.
    if (std::round(value) == value && std::fabs(value) < 1e15) return SettingValue(static_cast<std::int64_t>(value));
    return SettingValue(value);
}

std::optional<SettingValue> settingOf(const PlistValue& stored) {
    if (auto flag = stored.boolean()) return SettingValue(*flag);
    if (auto integer = stored.integer()) {
        constexpr std::int64_t limit = 1'000'000'000'000'000;
        // The same bound as in numberSetting(): an integer of 1e15 or more falls through and is
        // stored as a double.
        if (*integer > -limit && *integer < limit) return SettingValue(*integer);
        return numberSetting(static_cast<double>(*integer));
    }
    if (auto real = stored.real()) return numberSetting(*real);
    if (auto text = stored.string()) return SettingValue(std::move(*text));
    // A stored value of another type has no place in the archive; collectSettings() then leaves
    // its key out.
    return std::nullopt;
}

Json settingJson(const SettingValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, double>) return JsonCoding::fromDouble(v);
            else return Json(v);
        },
        value);
}

// Tried as Boolean, integer, double, then string; anything else makes the archive unreadable.
SettingValue settingFromJson(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) {
        // The bounds span the whole int64_t. A number that decodeInteger refuses, such as 0.5, is
        // read as a double instead.
        try {
            return JsonCoding::decodeInteger(value, std::numeric_limits<std::int64_t>::min(),
                                             std::numeric_limits<std::int64_t>::max());
        } catch (const DecodingError&) {
            return JsonCoding::decodeDouble(value);
        }
    }
    if (value.is_string()) return value.get<std::string>();
    // decode() catches this, so one setting of the wrong type makes it refuse the whole archive.
    throw JsonCoding::typeMismatch(value, "a Boolean, a number or a string");
}

}  // namespace

std::map<std::string, SettingValue> collectSettings() {
    std::map<std::string, SettingValue> settings;
    for (const auto& key : settingsKeys()) {
        const auto stored = UserDefaults::standard().object(key);
        // A setting that was never stored is left out rather than written with a default. As
        // applySettings() removes nothing, such a key keeps its present value on import.
        if (!stored) continue;
        if (auto value = settingOf(*stored)) settings.emplace(key, std::move(*value));
    }
    return settings;
}

void applySettings(const std::map<std::string, SettingValue>& settings) {
    for (const auto& [key, value] : settings) {
        // The keys come from a file, so one that is not in settingsKeys() must not reach the
        // program's settings.
        if (!isWhitelisted(key)) continue;
        std::visit([&key](const auto& v) { UserDefaults::standard().set(key, PlistValue(v)); }, value);
    }
}

// --- Presets ------------------------------------------------------------------------------------------------

std::vector<PresetEntry> collectPresets() {
    std::vector<PresetEntry> presets;
    const fs::path folder = AUPresetStore::folder();
    std::error_code error;
    // A missing folder sets `error` here, the loop does not run and the result is an empty list.
    // Linked folders are not entered, as following them would need an option of its own.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path& file = it->path();
        // Separate from `error`, which steers the loop: a failed type check on one entry must not
        // end the walk.
        std::error_code kind;
        if (file.extension() != ".plist" || it->is_directory(kind)) continue;
        // One the presets cannot load travels no further either.
        auto bytes = FileIO::read(file, AUPresetStore::maxPresetBytes);
        if (!bytes) continue;
        // The path is stored relative to the preset folder and with forward slashes, so
        // restorePresets() can place it below the preset folder of another machine.
        presets.push_back({file.lexically_relative(folder).generic_string(), std::move(*bytes)});
    }
    return presets;
}

// Turns a path from an archive into a file below the preset folder, or nothing when it would not
// lie there. The check works on the text alone and does not touch the disk, so restorePresets()
// looks for links separately.
std::optional<fs::path> presetTarget(std::string_view path) {
    const fs::path relative(path);
    // Joining an absolute path would discard the folder: folder / "/etc/x" is just "/etc/x".
    if (relative.empty() || relative.has_root_path()) return std::nullopt;
    const fs::path folder = AUPresetStore::folder().lexically_normal();
    const fs::path target = (folder / relative).lexically_normal();
    // Compared after normalizing, so "a/../b.plist" is accepted as "b.plist" while
    // "a/../../b.plist" begins with ".." and is refused. The path "." gives the folder itself, and
    // "sub/" has no file name; both are refused too.
    const fs::path inside = target.lexically_relative(folder);
    if (inside.empty() || *inside.begin() == ".." || *inside.begin() == "." || !target.has_filename())
        return std::nullopt;
    return target;
}

void restorePresets(const std::vector<PresetEntry>& presets) {
    // Each preset stands for itself: one that is skipped or cannot be written is logged, and the
    // loop goes on. Presets on disk that the archive does not name stay as they are.
    for (const auto& preset : presets) {
        // No file system takes a longer path; the log names its beginning only.
        if (preset.path.size() > PATH_MAX) {
            FWLog::warn(FWLog::Category::app,
                        fmt::format("Preset übersprungen: der Pfad „{}…“ ist zu lang",
                                    StoredName::prefix(preset.path, StoredName::maxCharacters)));
            continue;
        }
        // The order of the checks matters: the lexical check yields the target that the link check
        // then follows, and both must pass before the write.
        const auto target = presetTarget(preset.path);
        if (!target) {
            FWLog::warn(FWLog::Category::app,
                        fmt::format("Preset übersprungen: {} liegt außerhalb des Preset-Ordners", preset.path));
            continue;
        }
        // Lexical rules cannot see a link in the folder that leads elsewhere: none is written through.
        if (const auto link = FileIO::linkOnTheWay(AUPresetStore::folder(), *target)) {
            FWLog::warn(FWLog::Category::app, fmt::format("Preset übersprungen: {} führt über die Verknüpfung {}",
                                                          preset.path, link->string()));
            continue;
        }
        try {
            FileIO::writeAtomically(*target, preset.data);
        } catch (const FileError& error) {
            FWLog::warn(FWLog::Category::app, fmt::format("Preset nicht geschrieben: {}", error.what()));
        }
    }
}

// --- Archive ------------------------------------------------------------------------------------------------

namespace {

std::string appVersion() {
    // A missing entry, or one that is not a string, gives "dev".
    if (auto value = MainBundle::object("CFBundleShortVersionString"))
        if (auto text = value->string()) return *text;
    return "dev";
}

// Rebuilds the value with the keys of its objects inserted in byte order, at every depth. Arrays
// keep their order, since the order of patches and presets is part of the data.
Json sortedKeys(const Json& value) {
    if (value.is_array()) {
        Json elements = Json::array();
        for (const auto& element : value) elements.push_back(sortedKeys(element));
        return elements;
    }
    if (!value.is_object()) return value;
    std::vector<std::string> keys;
    for (const auto& item : value.items()) keys.push_back(item.key());
    std::sort(keys.begin(), keys.end());
    Json sorted = Json::object();
    for (const auto& key : keys) sorted[key] = sortedKeys(value.at(key));
    return sorted;
}

// decode() bounds the size itself because importData() can be given bytes that did not pass
// through readArchiveFile().
constexpr JsonCoding::Limits archiveLimits{.maxBytes = maxArchiveBytes};

// What the start would refuse in the patch file the import writes, the import refuses first: the user
// keeps the configuration of now instead of finding the default patch at the next start.
void checkUsable(const std::vector<PatchConfig>& patches) {
    if (patches.empty()) throw TransferError::unusable(localized("Er enthält keine virtuellen Geräte."));
    // An archive may be within its own limit and still hold too much here: the patches alone are
    // measured as compact JSON against the default limit of JsonCoding, not against
    // maxArchiveBytes.
    if (JsonCoding::encode(patches).dump().size() > JsonCoding::Limits{}.maxBytes)
        throw TransferError::unusable(localized("Die virtuellen Geräte sind zu groß für die Gerätedatei."));
}

PresetEntry presetFromJson(const Json& json) {
    const JsonReader reader(json);
    PresetEntry preset{.path = reader.required<std::string>("path")};
    auto data = Base64::decode(reader.required<std::string>("data"));
    // One preset with broken data refuses the whole archive, as decode() turns this into
    // notAnExport.
    if (!data) throw DecodingError("data", "not Base64");
    preset.data = std::move(*data);
    return preset;
}

}  // namespace

Archive makeArchive(std::vector<PatchConfig> patches) {
    // The format and version are left to the defaults of Archive. Settings and presets are read at
    // this moment; backupData() differs in that it is given its settings.
    return Archive{.exportedAt = ISO8601::format(Clock::wallNow()),
                   .appVersion = appVersion(),
                   .devices = std::move(patches),
                   .settings = collectSettings(),
                   .presets = collectPresets()};
}

std::vector<std::uint8_t> encode(const Archive& archive) {
    Json json = Json::object();
    json["format"] = archive.format;
    json["version"] = archive.version;
    json["exportedAt"] = archive.exportedAt;
    json["appVersion"] = archive.appVersion;
    json["devices"] = JsonCoding::encode(archive.devices);
    Json settings = Json::object();
    for (const auto& [key, value] : archive.settings) settings[key] = settingJson(value);
    json["settings"] = std::move(settings);
    Json presets = Json::array();
    for (const auto& preset : archive.presets)
        presets.push_back(Json{{"path", preset.path}, {"data", Base64::encode(preset.data)}});
    json["presets"] = std::move(presets);
    // With `replace`, bytes that are not valid UTF-8, in a name for instance, become U+FFFD; the
    // default handler would throw and the export would fail.
    const std::string text = sortedKeys(json).dump(2, ' ', false, Json::error_handler_t::replace);
    return {text.begin(), text.end()};
}

// Reads and checks an archive without touching the running setup, so callers can refuse a file
// before they back up or replace anything. The result may differ from the file: names are cut and
// values limited, and cutNames and ranges count this for the notice in replaceAndResume().
Archive decode(const std::vector<std::uint8_t>& data) {
    Archive archive;
    // Whatever the decoder says about a file that is not an archive, the user learns only that.
    try {
        const Json json = JsonCoding::parseBounded(data, archiveLimits);
        const JsonReader reader(json);
        archive.format = reader.required<std::string>("format");
        archive.version = reader.required<std::int64_t>("version");
        archive.exportedAt = reader.required<std::string>("exportedAt");
        archive.appVersion = reader.required<std::string>("appVersion");
        archive.devices = reader.required<std::vector<PatchConfig>>("devices");
        const Json& settings = json.at("settings");
        if (!settings.is_object()) throw JsonCoding::typeMismatch(settings, "an object");
        for (const auto& item : settings.items()) archive.settings.emplace(item.key(), settingFromJson(item.value()));
        const Json& presets = json.at("presets");
        if (!presets.is_array()) throw JsonCoding::typeMismatch(presets, "an array");
        for (const auto& preset : presets) archive.presets.push_back(presetFromJson(preset));
    } catch (const std::exception&) {
        throw TransferError::notAnExport();
    }
    // The format comes before the version, so a foreign file with a version of 5 is not reported
    // as a newer export.
    if (archive.format != formatName) throw TransferError::notAnExport();
    // Version 1 is read, 2 and above are refused with their number in the message.
    if (archive.version >= 2) throw TransferError::newerFormat(archive.version);
    // Outside the try block on purpose: inside it, the specific reason would be replaced by
    // notAnExport.
    checkUsable(archive.devices);
    StoredRanges::keepFirstPatches(archive.devices, archive.ranges);
    for (auto& patch : archive.devices) {
        archive.cutNames += clipNames(patch);
        archive.ranges += StoredRanges::limit(patch);
    }
    // Two items of one kind under one id are refused, with the sentence the start tells when it leaves
    // the second out: an import replaces everything the user has, so it takes the archive as made or not
    // at all, and the configuration of now stays.
    if (archive.ranges.repeated > 0) throw TransferError::unusable(archive.ranges.firstRepeated);
    return archive;
}

// Moves the card columns from the old shared setting into the patches. It must run after decode()
// and before the patches are handed to the store, because later changes to the archive would not
// reach them.
void takeLegacyCardColumns(Archive& archive) {
    const auto setting = archive.settings.find(std::string(legacyCardColumnsKey));
    if (setting == archive.settings.end()) return;
    if (const auto* text = std::get_if<std::string>(&setting->second))
        CardGrid::takeSharedMap(CardGrid::decode(*text), archive.devices);
    // Erased even when it is not a string. The key is in settingsKeys(), so applySettings() would
    // otherwise write the old map back into the settings.
    archive.settings.erase(setting);
}

// --- Backups and profiles -----------------------------------------------------------------------------------

fs::path writeBackup(const std::vector<std::uint8_t>& archive) {
    std::string stamp = ISO8601::format(Clock::wallNow());
    // 10:20:30 becomes 10-20-30, as FAT and NTFS volumes take no colon in a file name.
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    const fs::path root = Paths::applicationSupport();
    // Two backups within one second would share the stamp; a number keeps the earlier one.
    fs::path file = root / fmt::format("backup-{}.{}", stamp, fileExtension);
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is missing still counts as a
    // taken name. If the status cannot be read, the loop ends and the write below reports the
    // problem.
    for (int n = 2; fs::exists(fs::symlink_status(file, error)); ++n)
        file = root / fmt::format("backup-{}-{}.{}", stamp, n, fileExtension);
    try {
        FileIO::writeAtomically(file, archive);
    } catch (const FileError& failure) {
        FWLog::error(FWLog::Category::app, fmt::format("Sicherung fehlgeschlagen: {}", failure.what()));
        // The caller gets the one error that tells the user nothing was replaced, so this must run
        // before any change to the setup.
        throw TransferError::backupFailed(failure.what());
    }
    return file;
}

std::vector<std::uint8_t> readArchiveFile(const fs::path& file, const std::function<bool()>& cancelled) {
    // Told before a byte is read: a file of gigabytes would take the memory and the time first.
    std::error_code error;
    // When the size cannot be read, this check is passed over and the read below decides. The
    // shift by 20 turns bytes into units of 1048576 for the message.
    if (const auto size = fs::file_size(file, error); !error && size > maxArchiveBytes)
        throw FileError(localizedFormat("Die Datei ist zu groß (%llu MB, höchstens %llu MB).",
                                        static_cast<unsigned long long>(size >> 20),
                                        static_cast<unsigned long long>(maxArchiveBytes >> 20)),
                        EFBIG);
    // The limit is given again because the file can grow between the size check and the read.
    auto data = FileIO::readExisting(file, maxArchiveBytes, cancelled);
    if (!data) throw FileError(fmt::format("{}: {}", file.string(), std::generic_category().message(ENOENT)));
    return std::move(*data);
}

// Patches and settings come in by value, so this reads neither the device store nor UserDefaults.
// The presets are still collected from disk during the call.
std::vector<std::uint8_t> backupData(std::vector<PatchConfig> patches, std::map<std::string, SettingValue> settings) {
    return encode(Archive{.exportedAt = ISO8601::format(Clock::wallNow()),
                          .appVersion = appVersion(),
                          .devices = std::move(patches),
                          .settings = std::move(settings),
                          .presets = collectPresets()});
}

fs::path profilesFolder() { return Paths::applicationSupport() / "profiles"; }

fs::path profileFileForSaving(std::string_view name) {
    std::string fileName(name);
    // A slash would name a subfolder: "Live/Studio" is saved as "Live-Studio" and so shares its
    // file with a profile of that name.
    std::replace(fileName.begin(), fileName.end(), '/', '-');
    return profilesFolder() / fmt::format("{}.{}", fileName, fileExtension);
}

namespace {

// A profile is named as listed: a name with "/" names no file in the folder, so it reaches none outside.
std::optional<fs::path> existingProfileFile(std::string_view name) {
    // Unlike profileFileForSaving(), a slash is not replaced here, since listed names hold none.
    // The path returned need not exist; only its form has been checked.
    if (name.find('/') != std::string_view::npos) return std::nullopt;
    return profilesFolder() / fmt::format("{}.{}", name, fileExtension);
}

}  // namespace

std::vector<std::string> listProfiles() {
    std::vector<std::string> names;
    std::error_code error;
    // Before the first profile is saved the folder may be missing; that sets `error` and gives an
    // empty list.
    fs::directory_iterator it(profilesFolder(), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::path& file = it->path();
        // stem() removes only the last extension, so a profile named "Set 1.2" keeps its full name
        // and can be passed back to loadProfile() or deleteProfile().
        if (file.extension() == fmt::format(".{}", fileExtension)) names.push_back(file.stem().string());
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return localizedCaseInsensitiveCompare(a, b) < 0; });
    return names;
}

void deleteProfile(std::string_view name) {
    const auto file = existingProfileFile(name);
    if (!file) return;
    // The check covers the profiles folder as well as the file, because a linked folder would make
    // the removal happen somewhere else.
    if (const auto link = FileIO::linkOnTheWay(profilesFolder(), *file)) {
        FWLog::warn(FWLog::Category::app, fmt::format("Profil {} nicht entfernt: {} ist eine Verknüpfung", name, link->string()));
        return;
    }
    // A failed removal is not reported; a profile that is already gone counts as deleted.
    std::error_code ignored;
    fs::remove(*file, ignored);
}

// --- The live setup -----------------------------------------------------------------------------------------

std::vector<PatchConfig> snapshots(const DevicesStore& devices) {
    std::vector<PatchConfig> patches;
    for (const auto& patch : devices.devices()) patches.push_back(patch->snapshot());
    return patches;
}

namespace {

// The configuration as it is now, kept before anything replaces it; nothing is replaced without it.
void backUp(const DevicesStore& devices) {
    // Declared outside the try block because writeBackup() follows it there: that function logs
    // its own failure and throws backupFailed itself, while the catch below covers collecting and
    // encoding.
    std::vector<std::uint8_t> archive;
    try {
        archive = backupData(snapshots(devices), collectSettings());
    } catch (const std::exception& error) {
        FWLog::error(FWLog::Category::app, fmt::format("Sicherung fehlgeschlagen: {}", error.what()));
        throw TransferError::backupFailed(error.what());
    }
    writeBackup(archive);
}

// The new patches start without their device lists; they get them, and those stored as running start
// again, as after a launch.
void replaceAndResume(const Archive& archive, DevicesStore& devices) {
    devices.replaceAllDevices(archive.devices);
    devices.requestMicAndRefreshAll();
    // Gathers up to two messages, cut names and corrected values, into a single notice. It stays
    // empty when the archive was taken over unchanged, and then nothing is posted.
    std::string text;
    if (archive.cutNames > 0) {
        FWLog::warn(FWLog::Category::app, fmt::format("Import: {} Namen länger als {} Zeichen gekürzt", archive.cutNames,
                                                      StoredName::maxCharacters));
        // The singular has a sentence of its own that takes only the length limit; the plural one
        // takes the count first and then the limit.
        text = archive.cutNames == 1
                   ? localizedFormat("Ein Name im Import war länger als %d Zeichen und wurde gekürzt.",
                                     static_cast<int>(StoredName::maxCharacters))
                   : localizedFormat("%d Namen im Import waren länger als %d Zeichen und wurden gekürzt.",
                                     static_cast<int>(archive.cutNames), static_cast<int>(StoredName::maxCharacters));
    }
    if (archive.ranges.any()) {
        FWLog::warn(FWLog::Category::app, "Import: " + StoredRanges::logText(archive.ranges));
        if (!text.empty()) text += " ";
        text += localized("Der Import wurde beim Laden ausgebessert:") + " " + StoredRanges::toldText(archive.ranges);
    }
    if (!text.empty()) LoadNotices::shared().post("import", text);
}

}  // namespace

std::vector<std::uint8_t> exportData(const DevicesStore& devices) { return encode(makeArchive(snapshots(devices))); }

void importData(const std::vector<std::uint8_t>& data, DevicesStore& devices) {
    // The order protects the present setup. A file that cannot be used is refused before a backup
    // is made, and the backup comes before restorePresets() because it must hold the presets that
    // are about to be overwritten.
    Archive archive = decode(data);
    takeLegacyCardColumns(archive);
    backUp(devices);
    restorePresets(archive.presets);
    applyImported(archive, devices);
}

void applyImported(const Archive& archive, DevicesStore& devices) {
    // The settings go in first, so the new patches are made with the imported values already
    // stored. This function makes no backup and does not call takeLegacyCardColumns(); a caller
    // must have done both beforehand.
    applySettings(archive.settings);
    replaceAndResume(archive, devices);
}

void saveProfile(std::string_view name, const DevicesStore& devices) {
    // An empty name would leave a file name of only a dot and the extension, which listProfiles()
    // does not list.
    if (name.empty()) throw std::invalid_argument(localized("Ein Profil braucht einen Namen."));
    const fs::path file = profileFileForSaving(name);
    // A linked profiles folder leads outside the user's data.
    if (const auto link = FileIO::linkOnTheWay(profilesFolder(), file))
        throw FileError(fmt::format("{}: {}", link->string(), localized("Der Ordner ist eine Verknüpfung")), ELOOP);
    std::error_code error;
    // An existing folder is no error. This runs after the link check, so no folder is created
    // through a link.
    fs::create_directories(file.parent_path(), error);
    if (error) throw FileError(fmt::format("{}: {}", file.parent_path().string(), error.message()), error.value());
    // A profile is a full export with settings and presets, and saving under an existing name
    // replaces that profile.
    FileIO::writeAtomically(file, exportData(devices));
}

void loadProfile(std::string_view name, DevicesStore& devices) {
    const auto file = existingProfileFile(name);
    if (!file) throw FileError(fmt::format("{}: {}", name, std::generic_category().message(ENOENT)));
    // Reading and decoding both throw before anything has changed, so a missing or unusable
    // profile leaves the running setup alone.
    Archive archive = decode(readArchiveFile(*file));
    // Needed although a profile's settings are not applied: the card columns may still sit in the
    // old setting, and this is how they reach the patches.
    takeLegacyCardColumns(archive);
    backUp(devices);
    // Only the patches are taken over. The settings and presets in the profile's file are left
    // aside, unlike in importData().
    replaceAndResume(archive, devices);
}

}  // namespace fw::ConfigTransfer
