// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Shell/LoginItem.hpp"

#include <system_error>

#include "Foundation/FileIO.hpp"
#include "Foundation/Paths.hpp"

namespace fw {
namespace {

// An autostart entry is a dozen lines; a larger file is not one the program wrote.
constexpr std::size_t maxEntryBytes = 64 * 1024;

// The value of `key` in the entry's main group, trimmed of nothing: desktop files have no spaces
// around "=" that count, so both forms are accepted.
std::optional<std::string> mainGroupValue(std::string_view text, std::string_view key) {
    bool inMain = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with('[')) {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain || !line.starts_with(key)) continue;
        std::string_view rest = line.substr(key.size());
        while (rest.starts_with(' ')) rest.remove_prefix(1);
        if (!rest.starts_with('=')) continue;
        rest.remove_prefix(1);
        while (rest.starts_with(' ')) rest.remove_prefix(1);
        return std::string(rest);
    }
    return std::nullopt;
}

std::filesystem::path ownExecutable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

}  // namespace

LoginItem::LoginItem(std::filesystem::path folder, std::filesystem::path program)
    : entry_(std::move(folder) / entryName), program_(std::move(program)) {}

LoginItem& LoginItem::shared() {
    static LoginItem item(Paths::autostart(), ownExecutable());
    return item;
}

bool LoginItem::isEnabled() const {
    const auto text = FileIO::readText(entry_, maxEntryBytes);
    if (!text) return false;
    return mainGroupValue(*text, "Hidden") != "true" && mainGroupValue(*text, "X-GNOME-Autostart-enabled") != "false";
}

bool LoginItem::registerItem() {
    const auto text = entryText(program_);
    if (!text || program_.empty()) return false;
    try {
        FileIO::writeAtomically(entry_, *text);
    } catch (const FileError&) {
        return false;
    }
    return true;
}

bool LoginItem::refresh() {
    if (!isEnabled()) return true;
    if (FileIO::readText(entry_, maxEntryBytes) == entryText(program_)) return true;
    return registerItem();
}

bool LoginItem::unregisterItem() {
    std::error_code ec;
    std::filesystem::remove(entry_, ec);
    return !std::filesystem::exists(entry_, ec);
}

std::optional<std::string> LoginItem::execValue(const std::filesystem::path& program) {
    // Quoting comes first; the string escapes apply to its result, so a backslash ends up as four.
    std::string quoted = "\"";
    for (const char c : program.string()) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string escaped;
    for (const char c : quoted) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::optional<std::string> LoginItem::entryText(const std::filesystem::path& program) {
    const auto exec = execValue(program);
    if (!exec) return std::nullopt;
    // TryExec is a plain string value: only the backslash is escaped (a path has no leading blank).
    std::string tryExec;
    for (const char c : program.string()) {
        if (c == '\\') tryExec += '\\';
        tryExec += c;
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Ferrowave\n"
           "TryExec=" + tryExec + "\n"
           "Exec=" + *exec + " " + std::string(launchArgument) + "\n"
           "Icon=design.kelvane.Ferrowave\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace fw
