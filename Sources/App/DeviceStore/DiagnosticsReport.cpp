// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/DiagnosticsReport.hpp"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/AudioComponentManager.hpp"
#include "FerrowaveCore/Devices/AudioDevice.hpp"
#include "FerrowaveCore/Devices/DriverProbe.hpp"
#include "FerrowaveCore/Devices/MicrophonePermission.hpp"
#include "FerrowaveCore/Devices/SystemAudioPermission.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "FerrowaveCore/Units/MakerName.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FourCC.hpp"
#include "Foundation/ISO8601.hpp"
#include "Foundation/Locale.hpp"
#include "Foundation/LogFile.hpp"
#include "Foundation/MainBundle.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/ProcessInfo.hpp"
#include "Foundation/SaveQueue.hpp"
#include "Foundation/TextCompare.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/WholeNumber.hpp"

namespace fw::DiagnosticsReport {
namespace fs = std::filesystem;

namespace {

// Width in characters that a section title and its dashes add up to in header(): "Patches" has 7,
// so 33 dashes follow.
constexpr std::size_t ruleWidth = 40;
// The heading in appendCrashReports spells this number out as text, so the two have to change
// together.
constexpr std::size_t crashReportCount = 5;
// Used both for the request to the log ring and for the heading, which therefore states the limit,
// not how many entries were found.
constexpr int logLineCount = 500;
// The log file reaches back over earlier runs, a crashed one among them, which the ring never saw.
constexpr std::size_t logFileLineCount = 1000;

// Repeats a whole string because the dash of a heading takes several bytes in UTF-8, which
// std::string's own count-and-char constructor cannot repeat.
std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// Characters, not bytes: UTF-8 continuation bytes do not start one.
std::size_t characterCount(std::string_view text) {
    // "Audio-Geräte" counts as 12 although it takes 13 bytes, since the second byte of "ä" has the
    // bit pattern 10xxxxxx and is passed over. A combining mark would count as a character of its
    // own.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

const char* onOff(bool on) { return on ? "an" : "aus"; }

// Gives nothing when the bundle lacks the key; the caller picks the text that stands in for it.
std::optional<std::string> infoString(std::string_view key) {
    if (auto value = MainBundle::object(key)) return value->string();
    return std::nullopt;
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a status is added. The return after it catches a value outside the enumeration.
std::string microphoneWord(MicrophonePermission::Status status) {
    switch (status) {
        case MicrophonePermission::Status::notDetermined: return "nicht gefragt";
        case MicrophonePermission::Status::restricted: return "eingeschränkt";
        case MicrophonePermission::Status::denied: return "verweigert";
        case MicrophonePermission::Status::authorized: return "erlaubt";
    }
    return "unbekannt";
}

std::string systemAudioWord(SystemAudioPermission::Status status) {
    switch (status) {
        case SystemAudioPermission::Status::unknown: return "unknown";
        case SystemAudioPermission::Status::denied: return "denied";
        case SystemAudioPermission::Status::authorized: return "authorized";
    }
    // The same word as for Status::unknown, so the report does not tell a value outside the
    // enumeration from that status.
    return "unknown";
}

// Each label is padded to ten characters so that the values line up; a new line should keep to
// that. What describes the machine comes in through `host`, while the clock, the language setting,
// the driver and the permissions are read here at the time of the call.
void appendSystem(std::string& out, const Host& host) {
    out += header("System");
    out += "App:      " + appVersion() + "\n";
    out += "System:   " + host.operatingSystem + "\n";
    out += "Hardware: " + host.hardwareModel + "\n";
    out += "Datum:    " + ISO8601::format(Clock::wallNow()) + "\n";
    // An empty stored language counts as no choice, just like a missing one.
    auto language = UserDefaults::standard().stringValue("appLanguage");
    if (!language || language->empty()) language = "wie System";
    // The check for an empty list has to come before front(), which is undefined on an empty
    // vector.
    out += "Sprache:  App=" + *language + " · System=" +
           (host.preferredLanguages.empty() ? std::string("?") : host.preferredLanguages.front()) +
           " · Locale=" + host.localeIdentifier + "\n";
    out += "Treiber:  " + DriverProbe::driverVersion().value_or("nicht installiert") + "\n";
    out += "Rechte:   Mikrofon=" + microphoneWord(MicrophonePermission::status()) +
           " · System-Audio=" + systemAudioWord(SystemAudioPermission::status()) + "\n";
}

void appendSettings(std::string& out) {
    const auto& defaults = UserDefaults::standard();
    out += header("Einstellungen");
    // A number that was never stored is shown as 0, the same as a stored 0; the text in brackets
    // says what 0 stands for.
    out += fmt::format("IO-Puffer: {} (0 = System) · Ring-Vorlauf: {} (0 = automatisch)\n",
                       defaults.integerValue("ioBufferFrames").value_or(0),
                       defaults.integerValue("primeFrames").value_or(0));
    // The second argument of flag() is what the report shows for a switch that was never stored.
    // It has to agree with the default the program itself applies to that key, or the report would
    // state the wrong setting.
    out += "Regler-Taper linear: " + flag("gainTaperLinear", false) +
           " · Bediengeräusche: " + flag("feedbackSoundsEnabled", true) +
           " · Cough-Kurzbefehl: " + flag("coughHotkeyEnabled", true) + "\n";
    out += "Systemleisten-Symbol: " + flag("menuBarIconEnabled", true) +
           " · Debug-Server: " + flag("debugServerEnabled", false) +
           " · Ansicht: " + defaults.stringValue("graphViewMode").value_or("-") + "\n";
    out += "Fremd-Plugins in eigenem Prozess: " + flag(AudioUnitDescriptor::outOfProcessDefaultsKey, false) + "\n";
}

std::string loadDetails(const FilterSlot& slot) {
    // Without a unit, loadFailed alone separates a plug-in that could not be loaded from one that
    // is still on its way.
    if (!slot.unit) return slot.loadFailed ? "nicht geladen" : "lädt noch";
    const AudioUnit& unit = *slot.unit->audioUnit();
    const auto tree = unit.parameterTree();
    // The latency is multiplied by 1000 for display in milliseconds, so 0.005 is printed as "5.0".
    // A unit without a parameter tree is reported with 0 parameters.
    return fmt::format("{} · UI={} · Latenz {} ms · {} Parameter",
                       unit.isLoadedInProcess() ? "in-process" : "out-of-process",
                       unit.providesUserInterface() ? "eigene" : "keine", fmt::sprintf("%.1f", unit.latency() * 1000),
                       tree ? tree->allParameters().size() : 0);
}

void appendPatch(std::string& out, const GraphStore& patch) {
    out += "• " + patch.name() + " — " + (patch.isRunning() ? "LÄUFT" : "aus") + "\n";
    if (patch.warning()) out += "    ⚠️ " + *patch.warning() + "\n";
    for (const auto& source : patch.sources()) {
        // The kind is put in first, so the brackets are never empty; a muted app source reads
        // "[app,stumm]". Exclusion is not a property of the source but is looked up by its uid in
        // the patch's own set.
        std::vector<std::string> flags{source.kind == PatchEndpoint::Kind::app ? "app" : "gerät"};
        if (patch.excludedSourceUIDs().contains(source.uid)) flags.push_back("AUSGESCHLOSSEN");
        if (source.muted) flags.push_back("stumm");
        out += fmt::format("    ← {} [{}]\n", source.displayName.value_or(source.uid), fmt::join(flags, ","));
    }
    for (const auto& sink : patch.sinks())
        out += fmt::format("    → {} [{}]\n", sink.displayName.value_or(sink.uid), onOff(sink.enabled));
    for (const auto& chain : patch.chains()) {
        out += fmt::format("    ⚙ {} [{}]\n", chain.name, onOff(chain.enabled));
        for (const auto& slot : chain.slots)
            out += fmt::format("        · {} [{}] {} · {}\n", slot.descriptor.name, makerName(slot.descriptor),
                               onOff(slot.enabled), loadDetails(slot));
    }
    // The engine is optional: a patch that has none simply gets no such line.
    if (const PatchEngine* engine = patch.engine()) out += "    engine: " + engine->liveDiagnostics() + "\n";
}

void appendPatches(std::string& out, const std::vector<const GraphStore*>& patches) {
    out += header("Patches");
    if (patches.empty()) out += "(keine virtuellen Geräte)\n";
    for (const GraphStore* patch : patches) appendPatch(out, *patch);
}

void appendDevices(std::string& out) {
    out += header("Audio-Geräte");
    // Both defaults are asked for once before the loop, so every device is compared with the same
    // pair.
    const auto defaultInput = AudioDeviceLister::defaultInputUID();
    const auto defaultOutput = AudioDeviceLister::defaultOutputUID();
    for (const auto& device : AudioDeviceLister::allDevices()) {
        // A device with channels both ways reads "[in/out]"; one with no channels at all gets
        // empty brackets.
        std::vector<std::string_view> directions;
        if (device.inputChannels > 0) directions.push_back("in");
        if (device.outputChannels > 0) directions.push_back("out");
        // One device can hold both roles, which are then joined by a comma. With no role the
        // separator before them is left out too.
        std::vector<std::string_view> roles;
        if (device.uid == defaultInput) roles.push_back("STANDARD-EINGANG");
        if (device.uid == defaultOutput) roles.push_back("STANDARD-AUSGANG");
        out += fmt::format("• {} [{}] {}in/{}out · {} Hz · {}{}\n", device.name, fmt::join(directions, "/"),
                           device.inputChannels, device.outputChannels, wholeNumber(device.sampleRate),
                           transportName(device.transportType),
                           roles.empty() ? std::string() : fmt::format(" · {}", fmt::join(roles, ", ")));
        out += "    " + device.uid + "\n";
    }
}

// Works on the text alone and does not touch the disk. "/a/b.lv2/" has no filename because of its
// trailing slash, so the parent path "/a/b.lv2" is taken and gives "b.lv2". A location with no
// last component, such as "/", is returned as it is.
std::string lastPathComponent(const std::string& location) {
    if (location.empty()) return "?";
    fs::path path = fs::path(location).lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
    const std::string name = path.filename().string();
    return name.empty() ? location : name;
}

void appendPlugins(std::string& out) {
    out += header("Effekt-Plugins (installiert, ohne eigene)");
    std::set<std::string> listed;
    // Set only past both filters below, so "(keine)" also appears when components are installed
    // but none of them is third-party.
    bool any = false;
    for (const std::uint32_t type : {AudioComponentCode::effect, AudioComponentCode::musicEffect}) {
        for (const auto& component : AudioComponentManager::shared().components({.componentType = type})) {
            // The platform's effects and the program's own are both the program's here.
            const AudioComponentDescription& d = component.audioComponentDescription;
            // Only the three codes are filled in: this descriptor exists for the one question and
            // is dropped afterwards.
            if (!AudioUnitDescriptor{{}, d.componentType, d.componentSubType, d.componentManufacturer, {}}.isThirdParty())
                continue;
            // A plug-in registered both as an effect and as a music effect is listed once, in the
            // form found first, which is the effect.
            if (!listed.insert(component.name + component.manufacturerName).second) continue;
            any = true;
            // An LV2 plug-in has no interface version and no sandbox to report.
            out += fmt::format("• {} [{}] v{} · UI={} · {}\n", component.name, component.manufacturerName,
                               component.versionString(), component.details.hasCustomView ? "eigene" : "keine",
                               lastPathComponent(component.details.location));
        }
    }
    if (!any) out += "(keine)\n";
}

// Prints the names in the order given; Files::read() has already sorted and cut them.
void appendCrashReports(std::string& out, const std::vector<std::string>& names) {
    out += header("Crash-Reports (Ferrowave, neueste 5)");
    if (names.empty()) out += "(keine)\n";
    for (const auto& name : names) out += "• " + name + "\n";
}

std::string localClockTime(WallTime time) {
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
    // Integer division rounds towards zero, so times before 1970 are shifted first to round down:
    // -1 ms gives second -1 and a remainder of 999 ms, never a negative one. 1500 ms gives second
    // 1 and 500 ms.
    const auto seconds = static_cast<std::time_t>(milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000);
    std::tm local{};
    // localtime_r fills the caller's own structure, where localtime would return a buffer shared
    // between threads.
    localtime_r(&seconds, &local);
    return fmt::format("{:02}:{:02}:{:02}.{:03}", local.tm_hour, local.tm_min, local.tm_sec,
                       milliseconds - static_cast<std::int64_t>(seconds) * 1000);
}

void appendLogs(std::string& out) {
    out += header(fmt::format("Logs (letzte {})", logLineCount));
    for (const auto& entry : FWLog::recent(logLineCount))
        out += fmt::format("{} {} [{}] {}\n", localClockTime(entry.time), entry.level, entry.category, entry.message);
}

void appendLogFile(std::string& out, const std::vector<std::string>& lines) {
    out += header(fmt::format("Log-Datei (letzte {} Zeilen)", logFileLineCount));
    if (lines.empty()) out += "(keine)\n";
    for (const auto& line : lines) out += line + "\n";
}

// Everything read from the program's live state, which only the main queue may read.
std::string liveSections(const std::vector<const GraphStore*>& patches, std::string_view userNote, const Host& host) {
    std::string out = "Ferrowave Diagnosebericht\n" + std::string(48, '=') + "\n";
    // A note of nothing but whitespace gets no section.
    if (const std::string note = trimmingWhitespace(userNote); !note.empty()) out += header("Beschreibung") + note + "\n";
    appendSystem(out, host);
    appendSettings(out);
    appendPatches(out, patches);
    appendDevices(out);
    appendPlugins(out);
    return out;
}

// The live sections, then the files' and the recent log lines in their places.
std::string assembled(std::string live, const Files& files, std::string_view recentLogs) {
    // `live` is the caller's string taken over by value and extended, so the order of these three
    // appends is the order of the sections in the report.
    appendCrashReports(live, files.crashReports);
    live += recentLogs;
    appendLogFile(live, files.logFileLines);
    return live;
}

// Kept apart from liveSections() because these lines belong after the crash reports, which
// collectLater() reads only later; this way the ring can still be read at the moment of the
// request.
std::string recentLogs() {
    std::string out;
    appendLogs(out);
    return out;
}

// The pointers own nothing and hold only while the store's list stays as it is, so they must be
// used up before control returns to the main queue.
std::vector<const GraphStore*> patchesOf(const DevicesStore& devices) {
    std::vector<const GraphStore*> patches;
    for (const auto& patch : devices.devices()) patches.push_back(patch.get());
    return patches;
}

}  // namespace

// Touches only files, no live state, which is why collectLater() may run it on the save queue.
Files Files::read() {
    Files files;
    std::error_code error;
    // With the error code passed in, a missing or unreadable folder sets `error` instead of
    // throwing, and the loop is not entered.
    fs::directory_iterator it(Paths::diagnosticReports(), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.starts_with("Ferrowave")) files.crashReports.push_back(std::move(name));
    }
    // A listing that broke off halfway is dropped whole, so the report shows no arbitrary part of
    // it.
    if (error) files.crashReports.clear();
    // A directory is listed in no particular order, so sorting has to come before the cut. The
    // order is descending by name, not by file time: of two names that differ only in a date
    // written year first, the later comes first.
    std::sort(files.crashReports.begin(), files.crashReports.end(), std::greater<>());
    // The check keeps resize() from filling a shorter list up with empty names.
    if (files.crashReports.size() > crashReportCount) files.crashReports.resize(crashReportCount);
    files.logFileLines = LogFile::lastLines(Paths::logFile(), LogFile::Options{}.generations, logFileLineCount);
    return files;
}

Host Host::current() {
    // Filled by position, so the order here has to follow the order of the fields in Host.
    return {ProcessInfo::operatingSystemVersionString(), DiagnosticsReport::hardwareModel(), Locale::preferredLanguages(),
            Locale::currentIdentifier()};
}

std::string collect(const std::vector<const GraphStore*>& patches, std::string_view userNote, const Host& host) {
    // C++ leaves the order in which these three arguments are evaluated open; none of them may
    // come to depend on another. The files are read on the calling thread, which is the main queue
    // because of liveSections(), so the caller waits for the disk.
    return assembled(liveSections(patches, userNote, host), Files::read(), recentLogs());
}

std::string collect(const DevicesStore& devices, std::string_view userNote) {
    return collect(patchesOf(devices), userNote, Host::current());
}

void collectLater(const DevicesStore& devices, std::string_view userNote, std::function<void(std::string)> done) {
    // The captures are evaluated here, on the caller's main queue, before anything is queued. Only
    // finished strings and `done` cross over, so neither the store nor the text behind `userNote`
    // has to outlive this call. The lambda is mutable because it moves `live` and `done` out
    // again.
    SaveQueue::shared().async([live = liveSections(patchesOf(devices), userNote, Host::current()), logs = recentLogs(),
                               done = std::move(done)]() mutable {
        std::string report = assembled(std::move(live), Files::read(), logs);
        // `done` runs on the main queue, after collectLater() has returned to its caller.
        DispatchQueue::main().async([report = std::move(report), done = std::move(done)] { done(report); });
    });
}

std::string appVersion() {
    // Reads like "1.4 (212)", or "0.0 (-)" when the bundle carries neither key.
    return infoString("CFBundleShortVersionString").value_or("0.0") + " (" +
           infoString("CFBundleVersion").value_or("-") + ")";
}

std::string hardwareModel() {
    // The firmware's product name; boards without one name their model in the device tree.
    for (const char* path : {"/sys/class/dmi/id/product_name", "/sys/firmware/devicetree/base/model"}) {
        std::ifstream file(path);
        std::string model;
        // Reads up to a NUL instead of a line end, because device-tree strings end in one. The
        // firmware's file has none, so it is read whole and its newline goes with the trimming. A
        // file that cannot be opened leaves `model` empty, and the loop tries the next path.
        std::getline(file, model, '\0');
        model = trimmingWhitespace(model);
        if (!model.empty()) return model;
    }
    return "unbekannt";
}

std::string transportName(std::uint32_t transportType) {
    // Codes of three letters carry a trailing space to make up four characters. A type not listed
    // is printed as its decimal number, so it can still be looked up.
    switch (transportType) {
        case fourCC("1394"): return "FireWire";
        case fourCC("airp"): return "AirPlay";
        case fourCC("blea"):
        case fourCC("blue"): return "Bluetooth";
        case fourCC("bltn"): return "intern";
        case fourCC("dprt"): return "DisplayPort";
        case fourCC("grup"): return "Aggregat";
        case fourCC("hdmi"): return "HDMI";
        case fourCC("pci "): return "PCI";
        case fourCC("thun"): return "Thunderbolt";
        case fourCC("usb "): return "USB";
        case fourCC("virt"): return "virtuell";
        default: return fmt::format("transport {}", transportType);
    }
}

std::string header(std::string_view title) {
    const std::size_t length = characterCount(title);
    // The comparison guards the unsigned subtraction, which would otherwise wrap to a huge count:
    // the plug-in section's title has 41 characters and so gets no dashes. The leading newline
    // sets each section off from the one before.
    return fmt::format("\n── {} {}\n", title, repeated("─", length < ruleWidth ? ruleWidth - length : 0));
}

std::string flag(std::string_view key, bool defaultValue) {
    const auto stored = UserDefaults::standard().object(key);
    // The default applies only when nothing is stored under the key. A stored value that reads as
    // neither a Boolean nor a number gives "aus", even where `defaultValue` is true.
    if (!stored) return onOff(defaultValue);
    // Any stored value decides as a Boolean: numbers by being non-zero, other types as off.
    if (auto value = stored->boolean()) return onOff(*value);
    if (auto number = stored->number()) return onOff(*number != 0);
    return onOff(false);
}

}  // namespace fw::DiagnosticsReport
