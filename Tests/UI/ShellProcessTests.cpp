// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <QApplication>
#include <QIcon>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "Foundation/FileIO.hpp"
#include "Foundation/Paths.hpp"
#include "Support/TestEnvironment.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Shell/AppRelaunch.hpp"
#include "UI/Shell/FerrowaveAppDelegate.hpp"
#include "UI/Shell/SingleInstance.hpp"

namespace fw {
namespace {

// Checks the single-instance guard, the end on a termination signal, the loading of the window
// icon and the relaunch script. Where a behaviour depends on a process starting, dying or being
// signalled, a real child process is run and its exit code, output and files are examined. The
// helper programs print a line when they reach a known state, and the tests wait for that line
// before the next step, which keeps the order of events fixed. Files are kept below the test home,
// which the helpers receive through FERROWAVE_HOME.
std::filesystem::path dataFolder() { return test::testHome() / "data"; }

/// The guard in a process of its own, with the data folder and runtime folder it is given.
class Instance {
public:
    // Returns without waiting for the child to start. Whoever needs the guard to be held must
    // first read "held" with nextLine(), or two instances race for the lock.
    Instance(const std::string& dataFolder, const std::filesystem::path& runtimeFolder) {
        std::filesystem::create_directories(runtimeFolder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FERROWAVE_HOME"), qs(dataFolder));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), qs(runtimeFolder.string()));
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(FW_INSTANCE_HOLDER), {});
    }
    // Waits for the end as well, so that the next case over the same data folder does not meet a
    // process that is still dying.
    ~Instance() {
        process_.kill();
        process_.waitForFinished(10000);
    }

    /// The next line it prints ("held <pid>", "shown"); empty when it ended or printed none in time.
    std::string nextLine() {
        // Looks at the buffer before waiting: two lines can arrive in one read, and waiting for
        // new data would then time out although a line is there.
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(10000)) return {};
        return process_.readLine().trimmed().toStdString();
    }
    /// Ends it the way a crash would, leaving its lock file behind.
    void kill() {
        // QProcess::kill sends SIGKILL, which the child cannot catch, so none of its clean-up
        // runs.
        process_.kill();
        process_.waitForFinished(10000);
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
};

TEST(SingleInstance, ALaterStartFindsTheFirstAndAsksItToShowItself) {
    // Both guards live in this process, so the lock has to keep out a second object as well as a
    // second process, and the running pid is the test's own.
    SingleInstance first(dataFolder());
    ASSERT_TRUE(first.claim());
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    SingleInstance second(dataFolder());
    EXPECT_FALSE(second.claim());
    EXPECT_EQ(second.runningPID(), QCoreApplication::applicationPid());
    EXPECT_TRUE(second.requestShow());
    // The spy counts only what arrives during the wait, so the request has to come in through the
    // event loop after requestShow() has returned.
    EXPECT_TRUE(shown.wait(2000));
    EXPECT_EQ(shown.size(), 1);

    SingleInstance otherData(test::testHome() / "other");
    EXPECT_TRUE(otherData.claim()) << "instances over other data folders do not meet";
}

// A link in the lock file's place must not carry the pid into a file outside the data folder.
TEST(SingleInstance, ALinkInTheLockFilesPlaceIsReplacedAndItsTargetStaysUntouched) {
    const auto outside = test::testHome() / "outside.txt";
    const auto lock = dataFolder() / SingleInstance::lockFileName;
    const struct {
        const char* name;
        void (*plant)(const std::filesystem::path& target, const std::filesystem::path& link);
    } cases[] = {
        {"a symbolic link", [](const auto& target, const auto& link) { std::filesystem::create_symlink(target, link); }},
        {"a hard link", [](const auto& target, const auto& link) { std::filesystem::create_hard_link(target, link); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty folder, since creating a link throws when the previous
        // case's lock file is still in its place.
        std::filesystem::remove_all(dataFolder());
        std::filesystem::create_directories(dataFolder());
        FileIO::writeAtomically(outside, std::string_view("the user's file\n"));
        c.plant(outside, lock);
        {
            SingleInstance guard(dataFolder());
            ASSERT_TRUE(guard.claim());
            // Both links lead to the same content as outside.txt, so a pid written through either
            // would show up here. The symlink check below says nothing about the hard link; this
            // one covers both.
            EXPECT_EQ(FileIO::readText(outside), "the user's file\n");
            EXPECT_FALSE(std::filesystem::is_symlink(lock));
            EXPECT_EQ(FileIO::readText(lock), std::to_string(QCoreApplication::applicationPid()) + "\n");
            SingleInstance second(dataFolder());
            EXPECT_FALSE(second.claim()) << "the file in the link's place guards";
        }
    }
}

TEST(SingleInstance, EverySpellingOfTheDataFolderMeetsTheRunningInstance) {
    const auto home = test::testHome();
    // "sub" has to exist for the '..' spelling to resolve: data/sub/../../data leads back to data.
    std::filesystem::create_directories(dataFolder() / "sub");
    std::filesystem::create_directory_symlink(dataFolder(), home / "link");
    const struct {
        const char* name;
        std::string spelling;
        const char* runtime;
        bool meets;
    } cases[] = {
        {"the same path", dataFolder().string(), "run", true},
        {"a trailing slash", dataFolder().string() + "/", "run", true},
        {"'..' segments", (dataFolder() / "sub" / ".." / ".." / "data").string(), "run", true},
        {"a symbolic link", (home / "link").string(), "run", true},
        {"another runtime folder", dataFolder().string(), "run-elsewhere", true},
        {"another data folder", (home / "other").string(), "run", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Instance first(dataFolder().string(), home / "run");
        const std::string held = first.nextLine();
        // The first must hold the lock before the later one starts, otherwise either could win.
        ASSERT_TRUE(held.starts_with("held ")) << held;

        Instance later(c.spelling, home / c.runtime);
        // Over another data folder the later instance claims its own lock and keeps running, so
        // there is no exit to wait for.
        if (!c.meets) {
            EXPECT_TRUE(later.nextLine().starts_with("held "));
            continue;
        }
        ASSERT_TRUE(later.process().waitForFinished(10000));
        EXPECT_EQ(later.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later.process().exitCode(), 0);
        const std::string log = later.process().readAllStandardError().toStdString();
        EXPECT_THAT(log, testing::HasSubstr("Zweite Instanz gestartet"));
        // From "held 4711" this takes "4711". The space after it keeps 4711 from matching a logged
        // 47110.
        EXPECT_THAT(log, testing::HasSubstr("laufende PID " + held.substr(5) + " "));
        // Proves that the request reached the first instance, also from a different runtime
        // folder.
        EXPECT_EQ(first.nextLine(), "shown");
    }
}

TEST(SingleInstance, AnInstanceThatWasKilledHoldsNothing) {
    Instance killed(dataFolder().string(), test::testHome() / "run");
    ASSERT_TRUE(killed.nextLine().starts_with("held "));
    killed.kill();
    // The file outlives its holder, so its mere existence must not count as a running instance.
    ASSERT_TRUE(std::filesystem::exists(dataFolder() / SingleInstance::lockFileName));

    SingleInstance next(dataFolder());
    EXPECT_TRUE(next.claim());
    EXPECT_EQ(next.runningPID(), QCoreApplication::applicationPid());
}

TEST(SingleInstance, AFolderWhereNoLockCanBeMadeLetsTheProgramStartUnguarded) {
    // A regular file where the folder should be: neither the folder nor the lock can be made, even as root.
    const auto blocker = test::testHome() / "not-a-folder";
    FileIO::writeAtomically(blocker, "x", 0644);
    SingleInstance instance(blocker / "data");
    EXPECT_TRUE(instance.claim()) << "a start that cannot lock must not end as if another instance ran";
    // 0 stands for no known instance, although claim() returned true.
    EXPECT_EQ(instance.runningPID(), 0);
}

// A termination signal ends the program within 3 s however it is doing: through its ordinary termination
// when the main queue takes it, else with what the save queue and the settings hold written first.
TEST(Termination, ASignalEndsTheProgramWithinThreeSecondsSavingWhatIsSafeToSave) {
    using namespace std::chrono;
    // The status is 0 only where the ordinary termination runs to its end. With SIGTERM being 15,
    // the forced end gives 143, also for "slowQuit", where the ordinary termination began but did
    // not finish.
    const struct {
        const char* mode;
        bool signalled;  // sent by the test once the main queue runs; "early" raises its own
        int status;
        const char* terminated;  // whether the ordinary termination began
    } cases[] = {
        {"answers", true, 0, "yes"},
        {"early", false, 0, "yes"},
        {"busy", true, 128 + SIGTERM, "no"},
        {"slowQuit", true, 128 + SIGTERM, "yes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // A home for each mode, so that files saved by an earlier case cannot satisfy the checks
        // of a later one.
        const auto home = test::testHome() / c.mode;
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FERROWAVE_HOME"), qs(home.string()));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(FW_TERMINATION_HOLDER), {QString::fromUtf8(c.mode)});
        ASSERT_TRUE(program.waitForStarted(10000));
        // For "early" the clock runs from here, so its 3 s include the start-up.
        auto signalled = steady_clock::now();
        if (c.signalled) {
            while (!program.canReadLine() && program.waitForReadyRead(10000)) {
            }
            ASSERT_EQ(program.readLine().trimmed().toStdString(), "ready");
            signalled = steady_clock::now();
            ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        }
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_LT(steady_clock::now() - signalled, 3s);
        // The exit code 143 must come from the program exiting by itself; death by the signal
        // would be reported as a crash exit.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "the signal's default action ended it";
        EXPECT_EQ(program.exitCode(), c.status);
        const std::string output = program.readAll().toStdString();
        EXPECT_EQ(output.find("terminated") != std::string::npos ? "yes" : "no", std::string(c.terminated)) << output;
        EXPECT_EQ(FileIO::readText(home / "saved.txt"), "saved");
        const auto settings = FileIO::readText(home / "config" / "defaults.json");
        EXPECT_NE(settings.value_or("").find(c.mode), std::string::npos) << settings.value_or("no settings file");
    }
}

TEST(StartUp, AMissingOrDamagedIconLeavesTheStartGoingOn) {
    const auto home = test::testHome();
    // The link points to itself, so resolving it ends in an error rather than in a plain "not
    // found".
    std::filesystem::create_directory_symlink(home / "loop", home / "loop");  // its every path fails to resolve
    FileIO::writeAtomically(home / "damaged.svg", "<svg", 0644);
    const QIcon before = QApplication::windowIcon();
    for (const auto& file : {home / "missing.svg", home / "loop" / "AppIcon.svg", home / "damaged.svg", home}) {
        EXPECT_FALSE(FerrowaveAppDelegate::applyDockIcon(file)) << file;
        // An equal cache key means the very same icon is still set, not merely one that looks like
        // it.
        EXPECT_EQ(QApplication::windowIcon().cacheKey(), before.cacheKey()) << file;
    }
    // Comes last because success replaces the icon that the loop compares with.
    EXPECT_TRUE(FerrowaveAppDelegate::applyDockIcon(Paths::resources() / "AppIcon.svg"));
}

TEST(AppRelaunch, TheWaiterStartsTheProgramOnceTheOldProcessIsGoneWhateverItsPath) {
    // A program whose path the shell would mangle if it were part of the script's text.
    const auto folder = test::testHome() / "odd \"name\" $HOME `id` \\ dir";
    const auto program = folder / "ferrowave";
    const auto marker = test::testHome() / "started";
    FileIO::writeAtomically(program, "#!/bin/sh\necho started > '" + marker.string() + "'\n", 0755);

    const pid_t gonePID = fork();
    // _exit skips the exit handlers and buffered output that the child inherited from the test
    // program.
    if (gonePID == 0) _exit(0);
    // Reaping matters: until then the ended child remains as a zombie and its pid still exists.
    ASSERT_EQ(waitpid(gonePID, nullptr, 0), gonePID);

    QProcess waiter;
    waiter.start(QStringLiteral("/bin/sh"), AppRelaunch::shellArguments(qs(program.string()), gonePID));
    ASSERT_TRUE(waiter.waitForFinished(5000));
    EXPECT_EQ(waiter.exitCode(), 0);
    // The marker is written only if the path reached the shell unchanged, with its quotes, $HOME,
    // backticks and backslash intact.
    EXPECT_EQ(FileIO::readText(marker), "started\n");
}

}  // namespace
}  // namespace fw
