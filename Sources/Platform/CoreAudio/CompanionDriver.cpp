// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/CompanionDriver.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "Foundation/DecodingError.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/LogBackend.hpp"

namespace fw::CompanionDriver {

// Reads the companion driver's device list from its configuration and looks for the installed
// driver bundle in a plug-in folder. Both functions take damaged input as absent: malformed device
// entries are skipped, and a bundle whose property list cannot be read is logged and passed over.
std::vector<Device> devices(const PlistValue& configuration) {
    std::vector<Device> result;
    const PlistValue* list = configuration.find("devices");
    if (!list || !list->array()) return result;
    std::set<std::string> seen;
    for (const PlistValue& entry : *list->array()) {
        // Counts accepted devices only, so skipped entries do not use up the limit.
        if (result.size() == maxDevices) break;
        const PlistValue* uid = entry.find("uid");
        const PlistValue* name = entry.find("name");
        if (!uid || !name || !uid->string() || !name->string()) continue;
        // The clock device's UID is reserved and never listed. Of several entries with one UID the
        // first wins, whatever the later names are.
        if (*uid->string() == clockDeviceUID || !seen.insert(*uid->string()).second) continue;
        result.push_back({*uid->string(), *name->string()});
    }
    return result;
}

std::optional<Bundle> findBundle(const std::filesystem::path& folder) {
    std::error_code ec;
    std::vector<std::filesystem::path> bundles;
    // Stepped through error codes: an unreadable plug-in folder means no driver, never an ended start.
    std::filesystem::directory_iterator entry(folder, ec);
    for (; !ec && entry != std::filesystem::directory_iterator(); entry.increment(ec))
        if (entry->path().extension() == ".driver") bundles.push_back(entry->path());
    // Directory iteration has no fixed order; sorting makes the choice repeatable when two bundles
    // carry the same identifier: the first path wins.
    std::sort(bundles.begin(), bundles.end());
    for (const auto& bundle : bundles) {
        const auto file = bundle / "Contents/Info.plist";
        std::optional<PlistValue> info;
        std::string problem;
        try {
            // Refused by its size before a byte is read.
            if (const auto bytes = FileIO::readExisting(file, maxFileBytes)) info = PlistValue::parseBounded(*bytes);
        } catch (const FileError& error) {
            problem = FileIO::reason(error);
        } catch (const DecodingError& error) {
            problem = error.description();
        }
        // Taken for no driver at all: the user sees it as not installed and can install it anew.
        if (!problem.empty())
            LogBackend::write("design.kelvane.Ferrowave", "driverSync", LogBackend::Type::error,
                              fmt::format("❌ Treiber-Bundle übergangen: {} nicht lesbar ({})", file.string(), problem));
        // Without a readable property list there is no identifier, and the search goes on with the
        // next bundle.
        const PlistValue* identifier = info ? info->find("CFBundleIdentifier") : nullptr;
        if (!identifier || identifier->string() != bundleID) continue;
        const PlistValue* version = info->find("CFBundleShortVersionString");
        // A missing or non-string version still counts as an installed driver, only with no
        // version known.
        return Bundle{version ? version->string() : std::nullopt};
    }
    return std::nullopt;
}

}  // namespace fw::CompanionDriver
