// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/BugReport.hpp"

#include <cstdio>

#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/SaveQueue.hpp"

namespace fw::BugReport {
namespace {

std::string percentEncoded(std::string_view text) {
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            encoded += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            encoded += hex;
        }
    }
    return encoded;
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

}  // namespace fw::BugReport
