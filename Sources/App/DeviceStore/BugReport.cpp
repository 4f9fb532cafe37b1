// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/BugReport.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/SaveQueue.hpp"

namespace fw::BugReport {
namespace {

// Builds the texts and the mail address of a bug report and writes the report to disk. The text
// functions only return strings, while the two writers do their work on the save queue and answer
// through `done` on the main queue. privateFolder() has the form of the folder function
// writeAttachment() takes; that function runs inside the save task, so a FileError from it ends
// like a failed write, with no file.
std::string percentEncoded(std::string_view text) {
    std::string encoded;
    for (const char c : text) {
        // A negative char would reach snprintf sign-extended and print as FFFFFFC3 instead of C3.
        const auto byte = static_cast<unsigned char>(c);
        // These bytes may stand in a URL as they are. The others are encoded byte by byte, so a
        // space becomes %20 and the UTF-8 letter ä becomes %C3%A4.
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            encoded += c;
        } else {
            // Room for the percent sign, two digits and the terminating zero.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            encoded += hex;
        }
    }
    return encoded;
}

[[noreturn]] void fail(const std::filesystem::path& path, const char* what, int error) {
    // The error code comes in as an argument because the string work here could change errno.
    throw FileError(std::string(what) + " " + path.string() + ": " + std::strerror(error), error);
}

// A real folder (not a link to one) of the user's that nobody else may enter.
bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    // The mask 077 covers the rights of group and others: 0700 passes, 0750 leaves 050 and is
    // refused.
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

std::optional<std::filesystem::path> runtimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/' || !isPrivateFolder(runtime)) return std::nullopt;
    const std::filesystem::path folder = std::filesystem::path(runtime) / "ferrowave";
    // EEXIST is no failure, since an earlier run may have made the folder. What stands there could
    // also be a link, a file or another user's folder, so it is checked again before use.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    return isPrivateFolder(folder) ? std::optional(folder) : std::nullopt;
}

}  // namespace

std::string messageText(std::string_view note) {
    if (note.find_first_not_of(" \t\r\n") != std::string_view::npos) return std::string(note);
    return localized("Fehlerbericht — Details siehe Anhang.");
}

std::string subject(std::string_view appVersion) {
    return localized("Ferrowave Fehlerbericht — ") + std::string(appVersion);
}

std::string mailtoURL(std::string_view subject, std::string_view message, bool attached) {
    // Without a file to attach, the mail must not ask for one.
    const std::string body =
        attached ? localized("Bitte die Diagnose-Datei aus dem Dateimanager anhängen.\n\n") + std::string(message)
                 : std::string(message);
    // Encoding keeps the note inside the body: an "&" typed by the user would otherwise begin a
    // new field of the address.
    return "mailto:" + std::string(supportAddress) + "?subject=" + percentEncoded(subject) +
           "&body=" + percentEncoded(body);
}

void write(const std::filesystem::path& path, std::string report,
           std::function<void(std::optional<std::string> failure)> done) {
    SaveQueue::shared().async([path, report = std::move(report), done = std::move(done)] {
        std::optional<std::string> failure;
        try {
            FileIO::writeAtomically(path, report);
        } catch (const FileError& error) {
            failure = FileIO::reason(error);
        }
        if (done) DispatchQueue::main().async([done, failure] { done(failure); });
    });
}

std::filesystem::path privateFolder() {
    if (auto folder = runtimeFolder()) return *folder;
    // mkdtemp picks a name nobody holds yet and gives the folder to the user alone.
    static std::mutex lock;
    static std::filesystem::path made;
    const std::lock_guard guard(lock);
    // The folder is made anew when the earlier one was deleted or its rights were changed during
    // the run.
    if (!made.empty() && isPrivateFolder(made)) return made;
    std::error_code ec;
    const std::filesystem::path shared = std::filesystem::temp_directory_path(ec);
    if (ec) fail("TMPDIR", "cannot find the temporary folder", ec.value());
    // mkdtemp replaces the six X in place, so it needs a string it can write to.
    std::string pattern = (shared / "ferrowave-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) fail(shared, "cannot create a folder in", errno);
    made = pattern;
    return made;
}

void writeAttachment(std::function<std::filesystem::path()> folder, std::string report,
                     std::function<void(std::optional<std::filesystem::path> file)> done) {
    SaveQueue::shared().async([folder = std::move(folder), report = std::move(report), done = std::move(done)] {
        std::optional<std::filesystem::path> file;
        try {
            const std::filesystem::path target = folder() / fileName;
            FileIO::writeAtomically(target, report, 0600);
            // Set only after the write succeeded; until then the empty value stands for failure.
            file = target;
        } catch (const FileError&) {
        }
        if (done) DispatchQueue::main().async([done, file] { done(file); });
    });
}

}  // namespace fw::BugReport
