// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/DeviceStore/DriverTestSupport.hpp"
#include "App/Shell/LoginItem.hpp"
#include "App/DeviceStore/UninstallDesktop.hpp"

namespace fw::test {
namespace {

using Outcome = UninstallFlow::Desktop::Removal::Outcome;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class UninstallDesktopTest : public ::testing::Test {
protected:
    UninstallDesktopTest() { FileIO::writeAtomically(dpkgInfo() / "ferrowave.list", std::string_view("/.\n/usr\n/usr/bin\n/usr/bin/ferrowave\n")); }

    static std::filesystem::path dpkgInfo() { return testHome() / "dpkg-info"; }

    UninstallFlow::Desktop::Removal removing(const std::filesystem::path& executable, bool packageKit,
                                             const std::filesystem::path& root = "/") {
        UninstallDesktop desktop({executable, dpkgInfo(), packageKit, root}, loginItem, user, administrator, {});
        std::optional<UninstallFlow::Desktop::Removal> removal;
        desktop.removeApplication([&](UninstallFlow::Desktop::Removal r) { removal = std::move(r); });
        EXPECT_TRUE(removal.has_value());
        return removal.value_or(UninstallFlow::Desktop::Removal{Outcome::failed, "no answer"});
    }

    LoginItem loginItem{testHome() / "autostart", "/usr/bin/ferrowave"};
    RecordingRunner user;
    RecordingRunner administrator;
};

TEST_F(UninstallDesktopTest, RemovesTheInstalledPackageThroughPackageKitElseThroughPkexec) {
    user.answer = administrator.answer = PrivilegedResult{};
    EXPECT_EQ(removing("/usr/bin/ferrowave", true).outcome, Outcome::removed);
    EXPECT_THAT(user.commands, ElementsAre("pkcon --noninteractive remove ferrowave"));
    EXPECT_THAT(administrator.commands, IsEmpty());

    EXPECT_EQ(removing("/usr/bin/ferrowave", false).outcome, Outcome::removed);
    EXPECT_THAT(administrator.commands, ElementsAre("apt-get remove -y ferrowave"));

    // Installed by dpkg into another root: the list's paths are below that root.
    EXPECT_EQ(removing("/scratch/root/usr/bin/ferrowave", true, "/scratch/root").outcome, Outcome::removed);
    EXPECT_THAT(user.commands, ElementsAre("pkcon --noninteractive remove ferrowave",
                                           "pkcon --noninteractive remove ferrowave"));
}

// A build folder, or a copy of the program the package does not list, is left where it is.
TEST_F(UninstallDesktopTest, AProgramNoPackageListsRunsNoCommand) {
    for (const char* executable : {"/home/me/ferrowave/build/ferrowave", "/usr/bin/ferrowave-other", "",
                                   "/scratch/root/usr/bin/ferrowave"}) {
        SCOPED_TRACE(executable);
        EXPECT_EQ(removing(executable, true).outcome, Outcome::notInstalled);
    }
    // The system's program is not the package of a scratch root.
    EXPECT_EQ(removing("/usr/bin/ferrowave", true, "/scratch/root").outcome, Outcome::notInstalled);
    std::filesystem::remove(dpkgInfo() / "ferrowave.list");
    EXPECT_EQ(removing("/usr/bin/ferrowave", true).outcome, Outcome::notInstalled);
    EXPECT_THAT(user.commands, IsEmpty());
    EXPECT_THAT(administrator.commands, IsEmpty());
}

TEST_F(UninstallDesktopTest, APackageThatStaysSaysWhy) {
    const std::vector<std::pair<PrivilegedResult, std::string>> cases{
        {{PrivilegedResult::Outcome::cancelled, 126}, "abgebrochen"},
        {{PrivilegedResult::Outcome::failed, -1}, "weder PackageKit noch pkexec gefunden"},
        {{PrivilegedResult::Outcome::failed, 100}, "Status 100"},
    };
    for (const auto& [result, error] : cases) {
        SCOPED_TRACE(error);
        administrator.answer = result;
        const auto removal = removing("/usr/bin/ferrowave", false);
        EXPECT_EQ(removal.outcome, Outcome::failed);
        EXPECT_EQ(removal.error, error);
    }
}

TEST_F(UninstallDesktopTest, UnregisteringRemovesTheAutostartEntry) {
    ASSERT_TRUE(loginItem.registerItem());
    UninstallDesktop desktop({"/usr/bin/ferrowave", dpkgInfo(), false}, loginItem, user, administrator, {});
    desktop.unregisterLoginItem();
    EXPECT_FALSE(loginItem.isEnabled());
}

}  // namespace
}  // namespace fw::test
