// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "Foundation/FileIO.hpp"
#include "Support/TestEnvironment.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Shell/AppRelaunch.hpp"
#include "UI/Shell/SingleInstance.hpp"

namespace fw {
namespace {

QString testFolder() { return qs((test::testHome() / "run").string()); }

TEST(SingleInstance, ALaterStartFindsTheFirstAndAsksItToShowItself) {
    SingleInstance first(testFolder(), QStringLiteral("ferrowave-test"));
    ASSERT_TRUE(first.claim());
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    SingleInstance second(testFolder(), QStringLiteral("ferrowave-test"));
    EXPECT_FALSE(second.claim());
    EXPECT_EQ(second.runningPID(), QCoreApplication::applicationPid());
    EXPECT_TRUE(second.requestShow());
    EXPECT_TRUE(shown.wait(2000));
    EXPECT_EQ(shown.size(), 1);

    SingleInstance otherData(testFolder(), QStringLiteral("ferrowave-other"));
    EXPECT_TRUE(otherData.claim()) << "instances over other data folders do not meet";
}

TEST(SingleInstance, ALockLeftByAnEndedInstanceIsFree) {
    const QString lockPath = testFolder() + QStringLiteral("/ferrowave-test.lock");
    QDir().mkpath(testFolder());
    QProcess ended;
    ended.start(QStringLiteral(FW_ABANDONED_LOCK), {lockPath});
    ASSERT_TRUE(ended.waitForFinished(10000));
    ASSERT_EQ(ended.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(ended.exitCode(), 0) << ended.readAllStandardError().toStdString();
    ASSERT_TRUE(QFile::exists(lockPath));

    SingleInstance next(testFolder(), QStringLiteral("ferrowave-test"));
    EXPECT_TRUE(next.claim());
    EXPECT_EQ(next.runningPID(), QCoreApplication::applicationPid());
}

TEST(SingleInstance, AFolderWhereNoLockCanBeMadeLetsTheProgramStartUnguarded) {
    // A regular file where the folder should be: neither the folder nor the lock can be made, even as root.
    const auto blocker = test::testHome() / "not-a-folder";
    FileIO::writeAtomically(blocker, "x", 0644);
    SingleInstance instance(qs((blocker / "run").string()), QStringLiteral("ferrowave-test"));
    EXPECT_TRUE(instance.claim()) << "a start that cannot lock must not end as if another instance ran";
    EXPECT_EQ(instance.runningPID(), 0);
}

TEST(AppRelaunch, TheWaiterStartsTheProgramOnceTheOldProcessIsGoneWhateverItsPath) {
    // A program whose path the shell would mangle if it were part of the script's text.
    const auto folder = test::testHome() / "odd \"name\" $HOME `id` \\ dir";
    const auto program = folder / "ferrowave";
    const auto marker = test::testHome() / "started";
    FileIO::writeAtomically(program, "#!/bin/sh\necho started > '" + marker.string() + "'\n", 0755);

    const pid_t gonePID = fork();
    if (gonePID == 0) _exit(0);
    ASSERT_EQ(waitpid(gonePID, nullptr, 0), gonePID);

    QProcess waiter;
    waiter.start(QStringLiteral("/bin/sh"), AppRelaunch::shellArguments(qs(program.string()), gonePID));
    ASSERT_TRUE(waiter.waitForFinished(5000));
    EXPECT_EQ(waiter.exitCode(), 0);
    EXPECT_EQ(FileIO::readText(marker), "started\n");
}

}  // namespace
}  // namespace fw
