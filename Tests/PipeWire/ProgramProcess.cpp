// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "PipeWire/ProgramProcess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "Support/ShellCommand.hpp"

// Runs the program as a child process against the test session. The constructor installs the
// driver, builds the child's environment and sends its output to program.log, which log and
// logTail read back from disk. The destructor ends and reaps the child before it removes the
// driver and the devices left in the daemon, so that the program cannot use or make them again
// meanwhile.
extern char** environ;

namespace fw::test {
namespace {

/// The nodes the program's driver made (they outlive it until the daemon restarts), removed.
void removeDriverDevices() {
    // A node's id line comes before its properties, so awk keeps the latest id without its comma
    // and prints it when the name has one of the two prefixes. With no match, xargs -r runs
    // nothing.
    runCommand("pw-cli ls Node | awk '/^\\tid /{id=$2; sub(\",\",\"\",id)} "
               "/node.name = \"(FW-|Ferrowave16ch_UID)/{print id}' | xargs -r -n1 pw-cli destroy >/dev/null 2>&1");
}

}  // namespace

ProgramProcess::ProgramProcess(std::filesystem::path home) : home_(std::move(home)) {
    std::filesystem::create_directories(home_);
    // The user's PipeWire configuration folder, where the program installs its driver.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* userHome = std::getenv("HOME");
    // An empty XDG_CONFIG_HOME counts as unset. With HOME=/home/u the driver then goes to
    // /home/u/.config/pipewire/pipewire.conf.d/Ferrowave.driver.
    driver_ = (config && *config ? std::filesystem::path(config)
                                 : std::filesystem::path(userHome ? userHome : "/") / ".config") /
              "pipewire/pipewire.conf.d/Ferrowave.driver";
    std::filesystem::create_directories(driver_.parent_path());
    std::filesystem::copy(std::filesystem::path(FW_SOURCE_DIR) / "Resources/Ferrowave.driver", driver_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);

    // The session's environment, headless, with its own data folder and a control port of its own.
    const std::vector<std::string> set{"FERROWAVE_HOME=" + home_.string(), "FERROWAVE_AUDIO=pipewire",
                                       "QT_QPA_PLATFORM=offscreen", "FERROWAVE_CONTROL_PORT=0"};
    std::vector<std::string> environment(set);
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        const std::string_view name = variable.substr(0, variable.find('='));
        // Inherited values of the names set above are dropped, so that the child does not find two
        // entries for one name. The "=" makes the whole name count: FERROWAVE would not match
        // FERROWAVE_HOME=.
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" ||
            std::any_of(set.begin(), set.end(), [&](const std::string& s) { return s.starts_with(std::string(name) + "="); }))
            continue;
        environment.emplace_back(variable);
    }
    std::vector<char*> envp;
    for (auto& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = FW_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string logFile = (home_ / "program.log").string();
    posix_spawn_file_actions_addopen(&files, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in order, so descriptor 1 is already the log here. Duplicating it gives both
    // outputs one file offset, and neither overwrites the other.
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    if (posix_spawn(&pid_, program.c_str(), &files, nullptr, argv, envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&files);
}

ProgramProcess::~ProgramProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // The overloads with an error code keep the destructor from throwing when a path is already
    // gone.
    std::error_code ignored;
    std::filesystem::remove_all(driver_, ignored);
    std::filesystem::remove(driver_.parent_path() / "ferrowave-driver.conf", ignored);
    removeDriverDevices();
}

bool ProgramProcess::isRunning() {
    if (pid_ <= 0) return false;
    // With WNOHANG, 0 means the child has not ended. Any other result clears pid_, so the
    // destructor will not signal an id that may have been reused.
    if (::waitpid(pid_, nullptr, WNOHANG) == 0) return true;
    pid_ = 0;
    return false;
}

std::string ProgramProcess::log() const {
    std::ifstream in(home_ / "program.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ProgramProcess::logTail(std::size_t lines) const {
    const std::string text = log();
    std::size_t at = text.size();
    // One line break more than `lines` is stepped over, because the final one ends the last line:
    // for "a\nb\n" and one line, it finds 3, then 1, and the text from 2 on is "b\n". With too few
    // breaks rfind gives npos and the whole text is returned.
    for (std::size_t n = 0; n <= lines && at != std::string::npos && at > 0; ++n) at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
}

}  // namespace fw::test
