// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "App/DeviceStore/DriverInstall.hpp"
#include "App/DeviceStore/ModalAlerts.hpp"
#include "App/DeviceStore/PrivilegedRunner.hpp"
#include "CoreAudio/SimulatedHardware.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/PlistValue.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"
#include "Support/TestEnvironment.hpp"

extern char** environ;

namespace fw::test {

/// What the fakes were asked to do, in order, across all of them.
using Journal = std::vector<std::string>;

/// Writes "<folder>/Ferrowave.driver/Contents/Info.plist" naming the driver; no version key when
/// `version` is none. Returns the bundle's path.
inline std::filesystem::path writeDriverBundle(const std::filesystem::path& folder,
                                               std::optional<std::string> version) {
    const auto bundle = folder / DriverInstall::embeddedBundleName;
    PlistDictionary info{{"CFBundleIdentifier", std::string(SimulatedHardware::driverBundleID)}};
    if (version) info.emplace(std::string(DriverInstall::versionKey), *version);
    FileIO::writeAtomically(bundle / DriverInstall::versionFile, PlistValue(info).toXML());
    return bundle;
}

/// Answers alerts from a script, at once: each alert with more than one button takes the next scripted
/// answer (a button index); alerts with one button or none are answered with their default. An alert
/// the script did not expect fails the test and is declined.
class ScriptedAlerts final : public ModalAlerts {
public:
    explicit ScriptedAlerts(Journal* journal = nullptr) : journal_(journal) {}

    std::vector<ModalAlert> shown;
    std::deque<std::size_t> answers;
    /// Called while an alert is up, before it is answered.
    std::function<void(const ModalAlert&)> whileShown;

    void show(const ModalAlert& alert, Answer answer) override {
        const std::size_t button = choose(alert);
        if (answer) answer(button);
    }

    std::vector<std::string> titles() const {
        std::vector<std::string> result;
        for (const auto& alert : shown) result.push_back(alert.title);
        return result;
    }

private:
    std::size_t choose(const ModalAlert& alert) {
        shown.push_back(alert);
        if (journal_) journal_->push_back("alert " + alert.title);
        if (whileShown) whileShown(alert);
        if (alert.buttons.size() <= 1) return 0;
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected alert: " << alert.title;
            return alert.buttons.size() - 1;
        }
        const std::size_t answer = answers.front();
        answers.pop_front();
        return answer;
    }

    Journal* journal_;
};

/// The test form of administrator rights: records each command's exact text, then answers at once as
/// scripted or, without a script, runs the command through the shell with the test's own rights.
class RecordingRunner final : public PrivilegedRunner {
public:
    explicit RecordingRunner(Journal* journal = nullptr) : journal_(journal) {}

    std::vector<std::string> commands;
    std::optional<PrivilegedResult> answer;
    /// The answers to commands beginning with a text, before `answer`.
    std::map<std::string, PrivilegedResult> answerByStart;
    /// Called before the command runs.
    std::function<void()> whileRunning;

    void run(const std::string& command, Completion completion) override {
        commands.push_back(command);
        if (journal_) journal_->push_back("run " + command);
        if (whileRunning) whileRunning();
        std::optional<PrivilegedResult> scripted = answer;
        for (const auto& [start, result] : answerByStart)
            if (command.starts_with(start)) scripted = result;
        const PrivilegedResult result = scripted ? *scripted : runInShell(command);
        if (completion) completion(result);
    }

private:
    static PrivilegedResult runInShell(const std::string& command) {
        std::string shell = "/bin/sh", flag = "-c", text = command;
        char* argv[] = {shell.data(), flag.data(), text.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return {PrivilegedResult::Outcome::failed, -1};
        int wstatus = 0;
        while (waitpid(pid, &wstatus, 0) < 0)
            if (errno != EINTR) return {PrivilegedResult::Outcome::failed, -1};
        const int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        if (status == 0) return {};
        return {PrivilegedResult::Outcome::failed, status};
    }

    Journal* journal_;
};

/// The device store's patches as installation and removal see them; each call is journalled with the
/// virtual time since the fake was made, in milliseconds ("2500 refresh").
class FakeDevices final : public DriverInstall::Devices {
public:
    explicit FakeDevices(Journal* journal) : journal_(journal), origin_(Clock::now()) {}

    std::vector<Patch> list;

    /// Appends a patch that the journal calls `name`.
    UUID add(std::string name, bool running) {
        const UUID id = UUID::random();
        list.push_back({id, running});
        names_[id] = std::move(name);
        return id;
    }
    Patch& patch(const UUID& id) {
        return *std::find_if(list.begin(), list.end(), [&](const Patch& p) { return p.id == id; });
    }
    void removePatch(const UUID& id) {
        std::erase_if(list, [&](const Patch& p) { return p.id == id; });
    }

    std::vector<Patch> patches() const override { return list; }
    void start(const UUID& id) override {
        record("start " + names_.at(id));
        patch(id).isRunning = true;
    }
    void stop(const UUID& id) override {
        record("stop " + names_.at(id));
        patch(id).isRunning = false;
    }
    void requestMicAndRefreshAll() override { record("refresh"); }
    void disableSaving() override {
        record("disableSaving");
        if (whileDisablingSaving) whileDisablingSaving();
    }

    std::function<void()> whileDisablingSaving;

private:
    void record(const std::string& what) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin_).count();
        journal_->push_back(std::to_string(ms) + " " + what);
    }

    Journal* journal_;
    MonoTime origin_;
    std::map<UUID, std::string> names_;
};

/// A simulated system whose audio server loads its plug-ins from the test's own folder, and a shipped
/// copy of the driver that the test places in the program's resources or built-in plug-ins.
class DriverTest : public SimulatedHardwareTest {
protected:
    std::filesystem::path resources() const { return testHome() / "Program/Resources"; }
    std::filesystem::path builtInPlugIns() const { return testHome() / "Program/PlugIns"; }
    std::filesystem::path installedPath() const { return Paths::halPlugIns() / DriverInstall::embeddedBundleName; }

    DriverInstall::Locations locations() const { return {installedPath(), {resources(), builtInPlugIns()}}; }

    /// How an install (a removal) ended; the test runner answers at once.
    PrivilegedResult installing(const std::filesystem::path& source) {
        std::optional<PrivilegedResult> ended;
        install.install(source, [&](PrivilegedResult result) { ended = result; });
        return ended.value();
    }
    PrivilegedResult removing() {
        std::optional<PrivilegedResult> ended;
        install.remove([&](PrivilegedResult result) { ended = result; });
        return ended.value();
    }

    /// Puts a driver bundle into the plug-in folder without loading it.
    void placeInstalledDriver(std::optional<std::string> version) { writeDriverBundle(Paths::halPlugIns(), version); }
    void shipDriver(std::optional<std::string> version) { writeDriverBundle(resources(), version); }

    Journal journal;
    RecordingRunner runner{&journal};
    ScriptedAlerts alerts{&journal};
    std::shared_ptr<FakeDevices> devices = std::make_shared<FakeDevices>(&journal);
    DriverInstall install{locations(), runner};
};

}  // namespace fw::test
