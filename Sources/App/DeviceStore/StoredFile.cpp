// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/StoredFile.hpp"

#include <fmt/format.h>

#include <system_error>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/ISO8601.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/SaveHealth.hpp"

namespace fw {

StoredFile::StoredFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::filesystem::path StoredFile::url() const { return Paths::applicationSupport() / fileName_; }

std::optional<std::vector<std::uint8_t>> StoredFile::read() {
    // The stores start once the single-instance guard is held: no other save of this file is under way.
    for (const auto& leftover : FileIO::removeLeftoverTemporaries(url(), std::chrono::seconds(0)))
        FWLog::info(FWLog::Category::app, fmt::format("Reste eines abgebrochenen Speicherns entfernt: {}",
                                                      leftover.filename().string()));
    try {
        return FileIO::readExisting(url());
    } catch (const FileError& error) {
        keep(fmt::format("{} nicht lesbar: {}", fileName_, error.what()));
        return std::nullopt;
    }
}

void StoredFile::setAside(std::string_view reason) {
    const auto source = url();
    auto aside = source;
    aside += ".corrupt-" + ISO8601::format(Clock::wallNow());
    std::error_code error;
    std::filesystem::copy_file(source, aside, error);
    if (error) {
        keep(fmt::format("{} unlesbar ({}); Kopie {} fehlgeschlagen: {}", fileName_, reason,
                         aside.filename().string(), error.message()));
        return;
    }
    FWLog::warn(FWLog::Category::app,
                fmt::format("{} unlesbar ({}); beiseitegelegt als {}", fileName_, reason, aside.filename().string()));
}

bool StoredFile::write(const Json& content) {
    if (kept_) {
        FWLog::error(FWLog::Category::app,
                     fmt::format("{} nicht gesichert: die Datei war beim Start nicht lesbar und wird nicht überschrieben",
                                 fileName_));
        SaveHealth::shared().failed(fileName_, SaveFailure::keptUnreadable());
        return false;
    }
    std::string text;
    try {
        text = content.dump();
    } catch (const Json::exception& error) {
        FWLog::error(FWLog::Category::app, fmt::format("{} nicht gesichert: {}", fileName_, error.what()));
        SaveHealth::shared().failed(fileName_, SaveFailure::notUTF8());
        return false;
    }
    try {
        FileIO::writeAtomically(url(), text);
    } catch (const FileError& error) {
        FWLog::error(FWLog::Category::app, fmt::format("{} nicht gesichert: {}", fileName_, error.what()));
        SaveHealth::shared().failed(fileName_, SaveFailure::writeFailed(error));
        return false;
    }
    SaveHealth::shared().succeeded(fileName_);
    return true;
}

void StoredFile::keep(std::string_view why) {
    kept_ = true;
    FWLog::error(FWLog::Category::app,
                 fmt::format("{} — die Datei bleibt unverändert; bis zum nächsten Start wird nichts gesichert", why));
}

}  // namespace fw
