// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/LogFile.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <future>
#include <mutex>

#include "Foundation/FileIO.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

std::string contents(const fs::path& path) { return FileIO::readText(path).value_or("<none>"); }

// "2026-01-01T00:00:00.000Z " and 24 characters of text and the line feed: 50 bytes.
std::string line50(int n) { return fmt::format("Zeile {:02} ...............", n); }
std::string stampedLine(int n) { return "2026-01-01T00:00:00.000Z " + line50(n) + "\n"; }

TEST(LogFile, RotatesAtTheCapAndKeepsItsGenerations) {
    const fs::path file = test::testHome() / "Logs/ferrowave.log";
    {
        LogFile log({.file = file, .maxBytes = 100, .generations = 2});
        for (int n = 0; n < 7; ++n) log.append(VirtualTime::defaultWallOrigin(), line50(n));
        log.flush();
        EXPECT_EQ(contents(file), stampedLine(6));
        EXPECT_EQ(contents(LogFile::generation(file, 1)), stampedLine(4) + stampedLine(5));
        EXPECT_EQ(contents(LogFile::generation(file, 2)), stampedLine(2) + stampedLine(3));
        EXPECT_FALSE(fs::exists(LogFile::generation(file, 3))) << "the oldest lines are gone";
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

        EXPECT_THAT(LogFile::lastLines(file, 2, 3),
                    ElementsAre(stampedLine(4).substr(0, 49), stampedLine(5).substr(0, 49), stampedLine(6).substr(0, 49)));
        EXPECT_EQ(LogFile::lastLines(file, 2, 100).size(), 5u);
        EXPECT_EQ(LogFile::lastLines(file, 1, 100).size(), 3u) << "only the generations asked for";

        // A line over the cap gets a file of its own rather than stopping the writer.
        log.append(VirtualTime::defaultWallOrigin(), std::string(300, 'x'));
        log.append(VirtualTime::defaultWallOrigin(), line50(7));
        log.flush();
        EXPECT_EQ(contents(file), stampedLine(7));
        EXPECT_EQ(contents(LogFile::generation(file, 1)).size(), 25u + 300u + 1u);
    }

    // A new run appends to the file it finds and rotates it when it is full.
    LogFile again({.file = file, .maxBytes = 100, .generations = 2});
    again.append(VirtualTime::defaultWallOrigin(), line50(8));
    again.append(VirtualTime::defaultWallOrigin(), line50(9));
    again.flush();
    EXPECT_EQ(contents(file), stampedLine(9));
    EXPECT_EQ(contents(LogFile::generation(file, 1)), stampedLine(7) + stampedLine(8));
}

TEST(LogFile, AFullQueueDropsLinesAndTheFileSaysHowMany) {
    const fs::path file = test::testHome() / "ferrowave.log";
    LogFile log({.file = file, .queueCapacity = 3, .startWriter = false});
    for (int n = 0; n < 5; ++n) log.append(VirtualTime::defaultWallOrigin(), line50(n));
    EXPECT_EQ(log.droppedCount(), 2u);
    log.start();
    log.flush();
    EXPECT_EQ(contents(file), stampedLine(0) + stampedLine(1) + stampedLine(2) +
                                  "2026-01-01T00:00:00.000Z 2 Log-Zeilen verworfen: Warteschlange voll\n");
}

TEST(LogFile, AFileThatCannotBeWrittenIsReportedOnceAndWrittenWhenItCanBeAgain) {
    const struct {
        const char* name;
        fs::path file;
        fs::path blocker;  // a plain file where the folder should be, or a folder where the file should be
        bool blockerIsFolder;
    } cases[] = {
        {"folder is a file", test::testHome() / "Logs/ferrowave.log", test::testHome() / "Logs", false},
        {"file is a folder", test::testHome() / "ferrowave.log", test::testHome() / "ferrowave.log", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.blockerIsFolder)
            fs::create_directories(c.blocker);
        else
            FileIO::writeAtomically(c.blocker, std::string_view("kein Ordner"));
        std::mutex mutex;
        std::vector<std::string> reports;
        LogFile log({.file = c.file, .report = [&](const std::string& why) {
                         std::lock_guard lock(mutex);
                         reports.push_back(why);
                     }});
        for (int n = 0; n < 3; ++n) {
            log.append(VirtualTime::defaultWallOrigin(), line50(n));
            log.flush();
        }
        {
            std::lock_guard lock(mutex);
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_THAT(reports[0], ::testing::StartsWith("Log-Datei " + c.file.string() + " kann nicht geschrieben werden ("));
        }
        fs::remove_all(c.blocker);
        log.append(VirtualTime::defaultWallOrigin(), line50(3));
        log.flush();
        EXPECT_EQ(contents(c.file), stampedLine(3));
        fs::remove_all(c.file);
    }
}

// A pipe at the log's place: opened as a file is, the writer would wait for a reader forever, and the
// quit with it. Anything but a regular file is left alone, and said so once.
TEST(LogFile, APipeInTheFilesPlaceIsLeftAloneAndNeverHoldsTheQuit) {
    const fs::path file = test::testHome() / "Logs/ferrowave.log";
    fs::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    std::vector<std::string> reports;
    {
        LogFile log({.file = file, .report = [&](const std::string& why) { reports.push_back(why); }});
        for (int n = 0; n < 2; ++n) {
            log.append(VirtualTime::defaultWallOrigin(), line50(n));
            log.flush();
        }
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], ::testing::HasSubstr("(keine reguläre Datei)"));
    EXPECT_TRUE(fs::is_fifo(file));
}

// A link at the log's place, or in place of its folder, would carry the lines into a file outside the
// data folder; reading the log back would carry that file into a report.
TEST(LogFile, ALinkInTheLogsPlaceIsReplacedAndWhatItLeadsToStaysUntouched) {
    const fs::path outside = test::testHome() / "outside.txt";
    const struct {
        const char* name;
        std::function<void(const fs::path& file)> plant;
        /// The line reaches a file of the log's own.
        bool written;
    } cases[] = {
        {"a symbolic link", [&](const fs::path& file) { fs::create_symlink(outside, file); }, true},
        {"a hard link", [&](const fs::path& file) { fs::create_hard_link(outside, file); }, true},
        {"a linked folder",
         [&](const fs::path& file) {
             fs::remove(file.parent_path());
             fs::create_directory_symlink(outside.parent_path(), file.parent_path());
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = test::testHome() / "Logs/ferrowave.log";
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        FileIO::writeAtomically(outside, std::string_view("keep\n"));
        c.plant(file);
        std::vector<std::string> reports;
        {
            LogFile log({.file = file, .report = [&](const std::string& why) { reports.push_back(why); }});
            log.append(VirtualTime::defaultWallOrigin(), line50(1));
            log.flush();
        }
        EXPECT_EQ(contents(outside), "keep\n");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_THAT(reports[0], ::testing::HasSubstr("Verknüpfung"));
        if (c.written) {
            EXPECT_FALSE(fs::is_symlink(file));
            EXPECT_EQ(contents(file), stampedLine(1));
        } else {
            EXPECT_FALSE(fs::exists(outside.parent_path() / file.filename()));
        }
        fs::remove_all(file.parent_path());
    }
    // Read back, a generation that is a link is passed over.
    const fs::path file = test::testHome() / "Logs/ferrowave.log";
    fs::create_directories(file.parent_path());
    FileIO::writeAtomically(file, stampedLine(2));
    fs::create_symlink(outside, LogFile::generation(file, 1));
    EXPECT_THAT(LogFile::lastLines(file, 3, 10), ElementsAre(stampedLine(2).substr(0, 49)));
}

// A file that cannot move aside keeps what it holds (it used to start over, empty) and takes no more
// until it can; the next rotation that works goes on as before.
TEST(LogFile, AFileThatCannotRotateKeepsItsLinesAndTakesNoMore) {
    const fs::path file = test::testHome() / "ferrowave.log";
    const fs::path older = LogFile::generation(file, 1);
    fs::create_directories(older / "inside");
    std::mutex mutex;
    std::vector<std::string> reports;
    LogFile log({.file = file, .maxBytes = 100, .generations = 1, .report = [&](const std::string& why) {
                     std::lock_guard lock(mutex);
                     reports.push_back(why);
                 }});
    for (int n = 0; n < 4; ++n) log.append(VirtualTime::defaultWallOrigin(), line50(n));
    log.flush();
    EXPECT_EQ(contents(file), stampedLine(0) + stampedLine(1));
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_THAT(reports[0], ::testing::HasSubstr("Rotation fehlgeschlagen"));
    }

    fs::remove_all(older);
    log.append(VirtualTime::defaultWallOrigin(), line50(4));
    log.flush();
    EXPECT_EQ(contents(file), stampedLine(4));
    EXPECT_EQ(contents(older), stampedLine(0) + stampedLine(1));
}

// A writer held up on the disk (here: in its report) does not hold the quit beyond the bound; it ends
// on its own once it is let go.
TEST(LogFile, TheEndWaitsForAWriterThatHangsNoLongerThanItsBound) {
    const fs::path file = test::testHome() / "ferrowave.log";
    fs::create_directories(file / "inside");  // a folder in its place: the writer reports
    auto release = std::make_shared<std::promise<void>>();
    auto reached = std::make_shared<std::promise<void>>();
    auto ended = std::make_shared<std::promise<void>>();
    {
        LogFile log({.file = file,
                     .report = [gate = release->get_future().share(), reached, ended](const std::string&) {
                         reached->set_value();
                         gate.wait();
                         ended->set_value();
                     },
                     .closeWait = std::chrono::milliseconds(50)});
        log.append(VirtualTime::defaultWallOrigin(), line50(0));
        reached->get_future().wait();
    }
    // Here only because the end stopped waiting: the writer is still held.
    const auto done = ended->get_future();
    EXPECT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    release->set_value();
    done.wait();
}

}  // namespace
}  // namespace fw
