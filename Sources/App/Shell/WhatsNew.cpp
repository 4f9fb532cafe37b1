// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Shell/WhatsNew.hpp"

#include <algorithm>
#include <iterator>
#include <sstream>

#include "App/Shell/AppLanguage.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Locale.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw::WhatsNew {
namespace {

using Category = FWLog::Category;

// Finds the Markdown release notes, works out the newest version from their file names, reads its
// text and remembers in the user defaults which version was last shown. The path list from
// noteURLs feeds load, isPending and recordShown, so the same list gives all three the same
// version. recordShown belongs after the display, since it stores the value isPending compares
// against.
std::vector<std::filesystem::path> markdownIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    // A folder that cannot be opened sets error at construction, so the loop never runs and the
    // list stays empty.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".md" && it->is_regular_file(error)) found.push_back(it->path());
    std::sort(found.begin(), found.end());
    return found;
}

/// Well-formed UTF-8 sequences (lead byte and continuation bytes); the notes are ours, so this guards
/// against a damaged file rather than against every malformed form.
bool isUTF8(std::string_view text) {
    std::size_t pending = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // pending counts the continuation bytes still owed: 0xC3 sets it to 1, and a following
        // 0xA4, whose top bits are 10, brings it back to 0.
        if (pending > 0) {
            if ((byte & 0xC0) != 0x80) return false;
            --pending;
        } else if (byte >= 0x80) {
            if ((byte & 0xE0) == 0xC0) pending = 1;
            else if ((byte & 0xF0) == 0xE0) pending = 2;
            else if ((byte & 0xF8) == 0xF0) pending = 3;
            else return false;
        }
    }
    // A text cut off inside a sequence still owes bytes and fails; an empty one passes.
    return pending == 0;
}

}  // namespace

std::vector<std::filesystem::path> noteURLs(const std::filesystem::path& resources) {
    auto urls = markdownIn(resources);
    const auto nested = markdownIn(resources / "ReleaseNotes");
    urls.insert(urls.end(), nested.begin(), nested.end());
    return urls;
}

std::vector<std::filesystem::path> noteURLs() { return noteURLs(Paths::resources()); }

std::optional<std::string> newestVersion(const std::vector<std::filesystem::path>& urls) {
    std::vector<std::string> names;
    names.reserve(urls.size());
    for (const auto& url : urls) names.push_back(url.filename().string());
    return ReleaseNotes::newestVersion(names);
}

std::optional<ReleaseNotes> load(const std::vector<std::filesystem::path>& urls, std::string_view language) {
    const auto version = newestVersion(urls);
    if (!version) return std::nullopt;
    // For version 1.2 and language en this tries 1.2.en.md, then 1.2.de.md. The first match in
    // urls wins, so with noteURLs' order a top-level file goes before its namesake in
    // ReleaseNotes.
    for (const std::string& candidate : {*version + "." + std::string(language) + ".md", *version + ".de.md"}) {
        const auto found = std::find_if(urls.begin(), urls.end(),
                                        [&](const auto& url) { return url.filename() == candidate; });
        if (found == urls.end()) continue;
        // Notes of a release are a page of text.
        const auto text = FileIO::readText(*found, std::size_t{1} << 20);
        // A damaged file ends the search; German is tried only when the wanted language's file is
        // absent.
        if (!text || !isUTF8(*text)) return std::nullopt;
        return ReleaseNotes::parse(*text, *version);
    }
    return std::nullopt;
}

std::optional<ReleaseNotes> load() {
    return load(noteURLs(), AppLanguage::launchLanguage(UserDefaults::standard(), Locale::preferredLanguages()));
}

bool isPending(const std::vector<std::filesystem::path>& urls, const UserDefaults& defaults) {
    const auto version = newestVersion(urls);
    if (!version) return false;
    return defaults.stringValue(shownVersionKey) != version;
}

void recordShown(const std::optional<ReleaseNotes>& notes, const std::vector<std::filesystem::path>& urls,
                 UserDefaults& defaults) {
    FWLog::info(Category::app,
                "Was ist neu: gezeigt (Version " + (notes ? notes->version : std::string("–")) + ").");
    // Taken from the file names, not from notes, so a version whose notes failed to load is
    // recorded too.
    if (const auto version = newestVersion(urls)) defaults.set(shownVersionKey, *version);
}

}  // namespace fw::WhatsNew
