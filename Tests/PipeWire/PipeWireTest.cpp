// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "PipeWire/PipeWireTest.hpp"

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "CoreAudio/HAL.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Json.hpp"
#include "PipeWire/ToneSource.hpp"
#include "Support/ShellCommand.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw::test {

// Drives the private PipeWire session the hardware tests run in, through shell tools and the files
// in the folder FERROWAVE_PIPEWIRE_SESSION names. A single microphone tone is shared by the tests
// of the process: SetUp makes it when there is none, and both restarts drop it and play it anew.
// The constructor leaves virtual time before SetUp connects the real back end. The destructor puts
// defaults, volumes and mutes back while that back end is still installed, and only then removes
// it.
std::string run(const std::string& command) { return runCommand(command); }

DaemonLog::DaemonLog() {
    if (const char* session = std::getenv("FERROWAVE_PIPEWIRE_SESSION"))
        file_ = std::filesystem::path(session) / "pipewire.log";
    std::error_code ignored;
    // The log's present size marks where this object's view begins: with 5000 bytes already
    // written, linesWith reads from byte 5000 and skips what earlier tests caused. When the size
    // cannot be read, file_size returns the largest possible number, so the start is put back to
    // 0.
    start_ = file_.empty() ? 0 : std::filesystem::file_size(file_, ignored);
    if (ignored) start_ = 0;
}

std::vector<std::string> DaemonLog::linesWith(std::string_view text) const {
    std::vector<std::string> found;
    std::ifstream in(file_);
    // Without a session file_ is empty, the open fails and no lines are reported.
    if (!in) return found;
    in.seekg(static_cast<std::streamoff>(start_));
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
}

PipeWireTest::PipeWireTest() {
    VirtualTime::deactivate();
    // A call into PipeWire from a thread that neither runs its loop nor holds its lock ends the run.
    ::setenv("FERROWAVE_PIPEWIRE_THREAD_CHECK", "abort", 1);
}

namespace {

// The microphone's tone plays for the whole run.
std::unique_ptr<ToneSource>& microphoneTone() {
    // Handing out the pointer by reference lets SetUp and the restarts replace the tone itself.
    static std::unique_ptr<ToneSource> tone;
    return tone;
}

}  // namespace

bool PipeWireTest::restartDaemon() {
    const char* session = std::getenv("FERROWAVE_PIPEWIRE_SESSION");
    if (!session) return false;
    // The tone is let go before the daemon it plays through stops. If the restart fails it stays
    // null, and the next SetUp makes a new one.
    microphoneTone().reset();
    const std::string output =
        run(std::string(FW_SOURCE_DIR) + "/scripts/pipewire-session restart " + session + " 2>&1 && echo restarted");
    if (output.find("restarted") == std::string::npos) return false;
    microphoneTone() = std::make_unique<ToneSource>(kMicrophone, kMicrophoneFrequency, kMicrophoneAmplitude);
    return microphoneTone()->isLinked();
}

namespace {

/// The session's WirePlumber as the session script started it: its process id (0 when unknown).
pid_t sessionManagerPid() {
    pid_t pid = 0;
    if (const char* session = std::getenv("FERROWAVE_PIPEWIRE_SESSION"))
        std::ifstream(std::filesystem::path(session) / "wireplumber.pid") >> pid;
    return pid;
}

}  // namespace

bool PipeWireTest::sessionManagerRuns() {
    const pid_t pid = sessionManagerPid();
    // Signal 0 delivers nothing and only asks whether the process exists. The id has to be
    // positive first, because kill takes 0 to mean the caller's whole process group.
    if (pid <= 0 || ::kill(pid, 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field, state;
    stat >> field >> field >> state;  // pid, (name), state
    // A process that has ended but was not yet reaped still answers signal 0. Without this check
    // restartSessionManager could wait in vain for the old one to go.
    return state != "Z";
}

bool PipeWireTest::restartSessionManager() {
    const char* session = std::getenv("FERROWAVE_PIPEWIRE_SESSION");
    if (!session) return false;
    const std::filesystem::path folder(session);
    if (const pid_t pid = sessionManagerPid(); pid > 0) ::kill(pid, SIGTERM);
    // The old process has to be gone before the pid file is overwritten below, since
    // sessionManagerRuns knows it only by that file.
    if (!waitUntil([] { return !sessionManagerRuns(); }, std::chrono::seconds(10))) return false;
    microphoneTone().reset();
    // The inner shell puts WirePlumber in the background and stores its id from $!, which is where
    // sessionManagerPid then finds the new process. The log is appended to, so what the old
    // process wrote stays.
    run("sh -c 'wireplumber >>\"" + (folder / "wireplumber.log").string() + "\" 2>&1 & echo $! >\"" +
        (folder / "wireplumber.pid").string() + "\"'");
    // Running once it has chosen the session's defaults again.
    if (!waitUntil([] {
            return sessionManagerRuns() &&
                   run("pw-metadata -n default 0 default.audio.sink").find(kSpeakersA) != std::string::npos;
        }, std::chrono::seconds(10)))
        return false;
    microphoneTone() = std::make_unique<ToneSource>(kMicrophone, kMicrophoneFrequency, kMicrophoneAmplitude);
    return microphoneTone()->isLinked();
}

std::filesystem::path PipeWireTest::programHome(const std::vector<PatchConfig>& patches) {
    const auto home = testHome() / "program";
    std::filesystem::create_directories(home);
    FileIO::writeAtomically(home / "devices.json", JsonCoding::encode(patches).dump());
    return home;
}

void PipeWireTest::SetUp() {
    auto& tone = microphoneTone();
    if (!tone) tone = std::make_unique<ToneSource>(kMicrophone, kMicrophoneFrequency, kMicrophoneAmplitude);
    ASSERT_TRUE(tone->isLinked()) << "the test tone could not be linked into " << kMicrophone;
    auto backend = PipeWireBackend::connect();
    ASSERT_TRUE(backend) << "no PipeWire daemon answers: run the suite through scripts/pipewire-session run";
    AudioBackends::install(std::move(backend));
}

PipeWireTest::~PipeWireTest() {
    if (!AudioBackends::isSimulated()) {
        AudioDeviceLister::setDefaultOutput(kSpeakersA);
        AudioDeviceLister::setDefaultInput(kMicrophone);
        for (const char* uid : {kSpeakersA, kSpeakersB, kMicrophone}) {
            if (const auto d = device(uid)) {
                const std::uint32_t scope = d->isInput() ? HALScope::input : HALScope::output;
                DeviceVolume::set(d->id, 1.0f, scope);
                DeviceMute::set(d->id, false, scope);
            }
        }
    }
    AudioBackends::install(nullptr);
    // Draining after the back end is gone runs what is still queued now, so that it does not land
    // in the next test.
    DispatchQueue::main().drain();
}

std::optional<AudioDevice> PipeWireTest::device(const std::string& uid) {
    for (auto& d : AudioDeviceLister::allDevices())
        if (d.uid == uid) return d;
    return std::nullopt;
}

std::string PipeWireTest::nodeID(const std::string& name) {
    const std::string listing = run("pw-cli ls Node");
    // "id 31, type PipeWire:Interface:Node/3" … "node.name = \"…\""
    std::string id;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, std::regex(R"(^\s*id (\d+),)"))) id = match[1];
        // An id line opens each node and its properties follow, so the last id seen belongs to the
        // name found: after "id 31," a matching node.name line returns "31". The closing quote
        // keeps a name from matching a longer one that begins with it.
        if (line.find("node.name = \"" + name + "\"") != std::string::npos) return id;
    }
    return {};
}

}  // namespace fw::test
